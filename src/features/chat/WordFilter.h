#pragma once
// The chat word filter: a regular expression handed out by the server at
// login. Every match in a text is replaced by as many "X" as the match has
// characters. It applies to text only, never to markup or picture paths,
// and an expression that does not compile means no filtering.
//
// The expression runs over every line other users send, so the matcher is
// one whose time grows with the text only (no backtracking, no recursion
// per character): an expression such as "(a*)*b" cannot be turned into a
// hang by a long line. It works on characters, not bytes, so a class like
// "[操草]" or a "." never masks half of a character. The syntax is Perl's
// without back-references and look-around; matching ignores case.
#include <memory>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace kel {

class TWordFilter {
public:
    TWordFilter() = default;
    explicit TWordFilter(const std::string& expression) { SetExpression(expression); }

    // Empty or invalid: the filter lets everything through.
    void SetExpression(const std::string& expression);
    bool Active() const { return re_ != nullptr; }
    std::string Apply(std::string_view text) const;

private:
    std::shared_ptr<const re2::RE2> re_;
};

} // namespace kel
