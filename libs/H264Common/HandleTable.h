#pragma once
// The handles that In and Out give out: small positive numbers mapped to
// live codec objects. A caller passes only the number back, so every call
// looks it up first; 0, a number never given out and one already deleted
// find nothing instead of reaching freed memory. A call in progress holds
// its object, so a delete from another thread frees it only afterwards.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace kel::h264 {

template <class T>
class HandleTable {
public:
    // A fresh handle (never 0, never one still in use) for `object`.
    int32_t Add(std::shared_ptr<T> object)
    {
        std::lock_guard g(lock_);
        do {
            next_ = next_ >= INT32_MAX ? 1 : next_ + 1;
        } while (objects_.count(next_) != 0);
        objects_[next_] = std::move(object);
        return next_;
    }

    std::shared_ptr<T> Find(int32_t handle) const
    {
        std::lock_guard g(lock_);
        auto it = objects_.find(handle);
        return it == objects_.end() ? nullptr : it->second;
    }

    // The object leaves the table; it is freed when the last call using it ends.
    bool Remove(int32_t handle)
    {
        std::shared_ptr<T> gone;
        {
            std::lock_guard g(lock_);
            auto it = objects_.find(handle);
            if (it == objects_.end()) return false;
            gone = std::move(it->second);
            objects_.erase(it);
        }
        return true;
    }

private:
    mutable std::mutex lock_;
    std::map<int32_t, std::shared_ptr<T>> objects_;
    int32_t next_ = 0;
};

} // namespace kel::h264
