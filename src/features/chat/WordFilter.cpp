#include "features/chat/WordFilter.h"

#include <re2/re2.h>

namespace kel {
namespace {

size_t CodePoints(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Length of the UTF-8 sequence that starts at `at` (1 for a stray byte),
// so that a search after an empty match goes on at the next character.
size_t CharLength(std::string_view s, size_t at) {
    size_t n = 1;
    while (at + n < s.size() && (static_cast<unsigned char>(s[at + n]) & 0xC0) == 0x80 && n < 4) ++n;
    return n;
}

} // namespace

void TWordFilter::SetExpression(const std::string& expression) {
    re_.reset();
    if (expression.empty()) return;
    RE2::Options options;
    options.set_case_sensitive(false);
    options.set_log_errors(false);
    auto re = std::make_shared<const RE2>(expression, options);
    if (re->ok()) re_ = std::move(re);
}

std::string TWordFilter::Apply(std::string_view text) const {
    if (!re_) return std::string(text);
    std::string out;
    out.reserve(text.size());
    const re2::StringPiece whole(text.data(), text.size());
    size_t last = 0;  // end of the text already copied or masked
    size_t from = 0;  // where the next search starts
    re2::StringPiece m;
    while (from <= text.size() && re_->Match(whole, from, text.size(), RE2::UNANCHORED, &m, 1)) {
        const size_t at = static_cast<size_t>(m.data() - text.data());
        if (m.empty()) {
            if (at >= text.size()) break;
            from = at + CharLength(text, at);
            continue;
        }
        out.append(text.substr(last, at - last));
        out.append(CodePoints(text.substr(at, m.size())), 'X');
        last = from = at + m.size();
    }
    out.append(text.substr(last));
    return out;
}

} // namespace kel
