/*
 * Implements the pointer stack and the string hash table. The stack moves each popped link onto a
 * spare list, and later pushes reuse those links. The hash keeps one chain of items per bucket,
 * chosen by HashOf modulo the bucket count.
 */
#include "foundation/DataStructure.h"

#include <utility>

namespace kel {

TThreadStack::~TThreadStack() {
    std::lock_guard g(lock_);
    void* discard = nullptr;
    // Popped values are only dropped; the stack deletes its links, never what they point to.
    while (Pop(discard)) {
    }
    while (spare_) delete std::exchange(spare_, spare_->next);
}

void TThreadStack::Push(void* value) {
    if (spare_) {
        Link* l = std::exchange(spare_, spare_->next);
        *l = Link{value, top_};
        top_ = l;
    } else {
        top_ = new Link{value, top_};
    }
    ++count_;
}

bool TThreadStack::Pop(void*& value) {
    if (!top_) return false;
    Link* l = top_;
    top_ = l->next;
    value = l->value;
    l->next = spare_;
    spare_ = l;
    --count_;
    return true;
}

// A bucket count of zero becomes one, so BucketOf never divides by zero.
TStrHash::TStrHash(uint32_t bucket_count) : buckets_(bucket_count ? bucket_count : 1) {}

TStrHash::~TStrHash() { Clear(); }

uint32_t TStrHash::HashOf(std::string_view key) const {
    uint32_t h = 0;
    // Example for "ab": the first byte gives 0x61, then 0x61 rotated left by 2 is 0x184, and 0x184
    // ^ 0x62 = 0x1E6.
    for (unsigned char c : key) h = ((h << 2) | (h >> 30)) ^ c;
    return h;
}

void TStrHash::Add(std::string_view key, int32_t value) {
    Item*& head = buckets_[BucketOf(key)];
    head = new Item{head, std::string(key), value};
    ++count_;
}

void TStrHash::Remove(std::string_view key) {
    for (Item** link = &buckets_[BucketOf(key)]; *link; link = &(*link)->next)
        if ((*link)->key == key) {
            Item* dead = *link;
            *link = dead->next;
            delete dead;
            --count_;
            return;
        }
}

int32_t TStrHash::ValueOf(std::string_view key) const {
    for (const Item* i = buckets_[BucketOf(key)]; i; i = i->next)
        if (i->key == key) return i->value;
    return -1;
}

void TStrHash::Clear() {
    for (Item*& head : buckets_)
        while (head) {
            Item* dead = head;
            head = dead->next;
            delete dead;
        }
    count_ = 0;
}

} // namespace kel
