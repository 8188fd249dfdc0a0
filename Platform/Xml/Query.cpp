/*
 * Turns the text of an XPath-like query into a tree of paths, steps and predicates by recursive
 * descent. Unions are made of paths, paths of steps, and steps may carry predicates, whose
 * conditions lead through or, and, not and comparison back to unions. The methods share m_pos and
 * move it past what they accept; on failure the first message is recorded and false is passed up.
 * Compile also marks queries that read just one attribute of the context node, and CompileShared
 * keeps compiled queries in a cache per thread.
 */
#include "Platform/Xml/Query.h"

#include "Platform/Xml/XmlText.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

namespace kr70::xml
{
namespace
{
bool IsNameStart(char c)
{
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up are accepted, so the multi-byte characters of UTF-8 text stay inside a
    // name without being decoded.
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
}
bool IsNameChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return IsNameStart(c) || (u >= '0' && u <= '9') || u == '-' || u == '.';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class Parser
{
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    bool ParseQuery(UnionExpr& out)
    {
        SkipSpace();
        if (AtEnd())
            return Fail("The query is empty");
        if (!ParseUnion(out))
            return false;
        SkipSpace();
        if (!AtEnd())
            return Fail("Unexpected character");
        return true;
    }

    const std::string& Error() const { return m_error; }

private:
    bool AtEnd() const { return m_pos >= m_text.size(); }
    // Gives '\0' past the end, so callers can compare characters without testing for the end
    // first.
    char Peek(std::size_t ahead = 0) const { return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0'; }
    void SkipSpace()
    {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\r' || Peek() == '\n'))
            ++m_pos;
    }
    bool Fail(const char* what)
    {
        // The first failure is the one kept, so callers higher up cannot replace it with a vaguer
        // message. The position counts from 1 in bytes: an error at the first character is
        // reported at position 1.
        if (m_error.empty())
        {
            m_error = what;
            m_error += " at position " + std::to_string(m_pos + 1) + " of the query \"";
            m_error.append(m_text);
            m_error += "\"";
        }
        return false;
    }
    bool Expect(char c, const char* what)
    {
        SkipSpace();
        if (Peek() != c)
            return Fail(what);
        ++m_pos;
        return true;
    }
    // True when the word `w` follows, not as the start of a longer name.
    bool PeekWord(std::string_view w) const
    {
        // The character after the word decides: "or" does not match at the start of "order" or
        // "or:x".
        return m_text.compare(m_pos, w.size(), w) == 0 && !IsNameChar(Peek(w.size())) && Peek(w.size()) != ':';
    }

    // Guards the recursion of nested groups and predicates.
    struct DepthGuard
    {
        explicit DepthGuard(int& depth) : m_depth(depth) { ++m_depth; }
        ~DepthGuard() { --m_depth; }
        int& m_depth;
    };
    // ParseUnion and ParseOr both count, so a path inside a predicate adds two levels. In
    // "a[b[c]]" the path c is at depth 5, and 31 predicates nested this way reach depth 63, while
    // one more exceeds the limit.
    static constexpr int kMaxDepth = 64;

    bool ParseUnion(UnionExpr& out)
    {
        DepthGuard guard(m_depth);
        if (m_depth > kMaxDepth)
            return Fail("The query is nested too deeply");
        for (;;)
        {
            LocationPath path;
            if (!ParsePath(path))
                return false;
            out.paths.push_back(std::move(path));
            SkipSpace();
            if (Peek() != '|')
                return true;
            ++m_pos;
            SkipSpace();
        }
    }

    bool ParsePath(LocationPath& path)
    {
        SkipSpace();
        if (Peek() == '(')
        {
            ++m_pos;
            path.group = std::make_unique<UnionExpr>();
            if (!ParseUnion(*path.group) || !Expect(')', "Expected ')'"))
                return false;
            // Only steps may follow a group. In "(a)[1]" the bracket is left unread, and
            // ParseQuery then reports an unexpected character.
            SkipSpace();
            if (Peek() != '/')
                return true;
            return ParseSteps(path.steps);
        }
        if (Peek() == '/')
        {
            path.absolute = true;
            // A single slash is consumed here because the step after it may be missing. "//a" is
            // left whole for ParseSteps, which marks its step as fromDescendants.
            if (Peek(1) != '/')
            {
                ++m_pos;
                SkipSpace();
                if (!StartsStep())
                    return true; // "/" alone: the root
                return ParseRelative(path.steps, false);
            }
            return ParseSteps(path.steps);
        }
        if (!StartsStep())
            return Fail("Expected a location step");
        return ParseRelative(path.steps, false);
    }

    // Has to agree with what ParseStep can begin with, since it decides whether a lone "/" is the
    // complete path.
    bool StartsStep() const
    {
        const char c = Peek();
        return c == '.' || c == '@' || c == '*' || IsNameStart(c);
    }

    // Steps each introduced by "/" or "//".
    bool ParseSteps(std::vector<Step>& steps)
    {
        // After the a in "a//b/c" the loop adds b with fromDescendants set and c without it.
        while (Peek() == '/')
        {
            bool descendants = false;
            ++m_pos;
            if (Peek() == '/')
            {
                ++m_pos;
                descendants = true;
            }
            SkipSpace();
            Step step;
            step.fromDescendants = descendants;
            if (!ParseStep(step))
                return false;
            steps.push_back(std::move(step));
            SkipSpace();
        }
        return true;
    }

    bool ParseRelative(std::vector<Step>& steps, bool descendants)
    {
        Step first;
        first.fromDescendants = descendants;
        if (!ParseStep(first))
            return false;
        steps.push_back(std::move(first));
        SkipSpace();
        return ParseSteps(steps);
    }

    bool ParseStep(Step& step)
    {
        if (Peek() == '.')
        {
            if (Peek(1) == '.')
            {
                m_pos += 2;
                step.axis = Step::Axis::Parent;
            }
            else
            {
                ++m_pos;
                step.axis = Step::Axis::Self;
            }
            // "." and ".." take neither a name nor predicates: ".a" fails here, and the bracket in
            // "..[1]" is left for the caller, which rejects it.
            if (IsNameChar(Peek()))
                return Fail("Unexpected character after '.'");
            return true;
        }
        if (Peek() == '@')
        {
            ++m_pos;
            step.axis = Step::Axis::Attribute;
        }
        if (!ParseNameTest(step.test))
            return false;
        for (;;)
        {
            SkipSpace();
            if (Peek() != '[')
                return true;
            ++m_pos;
            Predicate predicate;
            if (!ParsePredicate(predicate))
                return false;
            step.predicates.push_back(std::move(predicate));
        }
    }

    bool ParseName(std::string& out)
    {
        if (!IsNameStart(Peek()))
            return Fail("Expected a name");
        const std::size_t start = m_pos;
        while (IsNameChar(Peek()))
            ++m_pos;
        out.assign(m_text.substr(start, m_pos - start));
        return true;
    }

    bool ParseNameTest(NameTest& test)
    {
        if (Peek() == '*')
        {
            ++m_pos;
            test.kind = NameTest::Kind::AnyName;
            return true;
        }
        std::string first;
        if (!ParseName(first))
            return false;
        // No space is skipped around the colon. "p:x" gives prefix p and local x, "p:*" gives
        // AnyInPrefix, and "p: x" fails for want of a name.
        if (Peek() == ':')
        {
            ++m_pos;
            test.prefix = std::move(first);
            if (Peek() == '*')
            {
                ++m_pos;
                test.kind = NameTest::Kind::AnyInPrefix;
                return true;
            }
            test.kind = NameTest::Kind::Name;
            return ParseName(test.local);
        }
        test.kind = NameTest::Kind::Name;
        test.local = std::move(first);
        return true;
    }

    bool ParsePredicate(Predicate& predicate)
    {
        SkipSpace();
        // An index: digits alone.
        if (IsDigit(Peek()))
        {
            // Looks ahead without moving m_pos. "[3]" is taken as an index, while "[3 = a]" and
            // "[3.5 = a]" fall through and are parsed as conditions from the same place.
            std::size_t end = m_pos;
            while (end < m_text.size() && IsDigit(m_text[end]))
                ++end;
            std::size_t after = end;
            while (after < m_text.size() && (m_text[after] == ' ' || m_text[after] == '\t'))
                ++after;
            if (after < m_text.size() && m_text[after] == ']')
            {
                long value = 0;
                const auto result = std::from_chars(m_text.data() + m_pos, m_text.data() + end, value);
                // The range holds digits only, so this fails just for numbers too large for a
                // long. Zero is accepted at this point.
                if (result.ec != std::errc())
                    return Fail("Index out of range");
                predicate.isIndex = true;
                predicate.index = value;
                m_pos = after + 1;
                return true;
            }
        }
        predicate.condition = std::make_unique<BoolExpr>();
        if (!ParseOr(*predicate.condition))
            return false;
        return Expect(']', "Expected ']'");
    }

    bool ParseOr(BoolExpr& out)
    {
        DepthGuard guard(m_depth);
        if (m_depth > kMaxDepth)
            return Fail("The query is nested too deeply");
        // The first operand is parsed apart because the kind is known only once an "or" follows; a
        // lone operand is moved into `out` without an Or around it. ParseAnd reads the operands,
        // so "and" binds tighter: "a or b and c" becomes Or of a and And of b, c.
        auto first = std::make_unique<BoolExpr>();
        if (!ParseAnd(*first))
            return false;
        SkipSpace();
        if (!PeekWord("or"))
        {
            out = std::move(*first);
            return true;
        }
        out.kind = BoolExpr::Kind::Or;
        out.operands.push_back(std::move(first));
        while (PeekWord("or"))
        {
            m_pos += 2;
            auto next = std::make_unique<BoolExpr>();
            if (!ParseAnd(*next))
                return false;
            out.operands.push_back(std::move(next));
            SkipSpace();
        }
        return true;
    }

    bool ParseAnd(BoolExpr& out)
    {
        auto first = std::make_unique<BoolExpr>();
        if (!ParseUnary(*first))
            return false;
        SkipSpace();
        if (!PeekWord("and"))
        {
            out = std::move(*first);
            return true;
        }
        // Further operands join the same list, so "a and b and c" is one And with three operands
        // rather than nested pairs.
        out.kind = BoolExpr::Kind::And;
        out.operands.push_back(std::move(first));
        while (PeekWord("and"))
        {
            m_pos += 3;
            auto next = std::make_unique<BoolExpr>();
            if (!ParseUnary(*next))
                return false;
            out.operands.push_back(std::move(next));
            SkipSpace();
        }
        return true;
    }

    bool ParseUnary(BoolExpr& out)
    {
        SkipSpace();
        if (PeekWord("not"))
        {
            // The word alone does not decide: "not(a)" is a negation, whereas in "not = 'x'" the
            // position is restored and not is read as a path.
            const std::size_t save = m_pos;
            m_pos += 3;
            SkipSpace();
            if (Peek() == '(')
            {
                ++m_pos;
                out.kind = BoolExpr::Kind::Not;
                auto inner = std::make_unique<BoolExpr>();
                if (!ParseOr(*inner) || !Expect(')', "Expected ')'"))
                    return false;
                out.operands.push_back(std::move(inner));
                return true;
            }
            m_pos = save; // an element named "not"
        }
        // A parenthesis here opens a boolean group, so "(a | b) = 'x'" is rejected at the equals
        // sign. On the right of a comparison, as in "a = (b | c)", it reaches ParsePath and groups
        // paths.
        if (Peek() == '(')
        {
            ++m_pos;
            if (!ParseOr(out))
                return false;
            return Expect(')', "Expected ')'");
        }
        return ParseComparison(out);
    }

    bool ParseComparison(BoolExpr& out)
    {
        if (!ParseOperand(out.left))
            return false;
        SkipSpace();
        if (Peek() == '=')
        {
            ++m_pos;
            out.kind = BoolExpr::Kind::Equal;
        }
        else if (Peek() == '!' && Peek(1) == '=')
        {
            m_pos += 2;
            out.kind = BoolExpr::Kind::NotEqual;
        }
        else
        {
            // A path alone tests for existence; a literal or number alone is no condition.
            if (out.left.kind != Operand::Kind::Path)
                return Fail("Expected a comparison");
            out.kind = BoolExpr::Kind::Exists;
            return true;
        }
        SkipSpace();
        return ParseOperand(out.right);
    }

    bool ParseOperand(Operand& operand)
    {
        SkipSpace();
        const char c = Peek();
        if (c == '\'' || c == '"')
        {
            // Literals have no escapes: they end at the next quote of the same kind, and the other
            // kind may appear inside.
            const std::size_t end = m_text.find(c, m_pos + 1);
            if (end == std::string_view::npos)
                return Fail("Unterminated string literal");
            operand.kind = Operand::Kind::Literal;
            operand.literal.assign(m_text.substr(m_pos + 1, end - m_pos - 1));
            m_pos = end + 1;
            return true;
        }
        if (IsDigit(c) || (c == '-' && IsDigit(Peek(1))) || (c == '.' && IsDigit(Peek(1))))
        {
            std::size_t end = m_pos + 1;
            while (end < m_text.size() && (IsDigit(m_text[end]) || m_text[end] == '.'))
                ++end;
            double value = 0;
            const auto result = std::from_chars(m_text.data() + m_pos, m_text.data() + end, value);
            // The scan above takes any run of digits and points, so from_chars must have used all
            // of it. For "1.2.3" it stops after "1.2" and the number is refused.
            if (result.ec != std::errc() || result.ptr != m_text.data() + end)
                return Fail("Invalid number");
            operand.kind = Operand::Kind::Number;
            operand.number = value;
            m_pos = end;
            return true;
        }
        operand.kind = Operand::Kind::Path;
        operand.path = std::make_unique<UnionExpr>();
        return ParseUnion(*operand.path);
    }

    // A view only, so the text must outlive the Parser.
    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_depth = 0;
    std::string m_error;
};
} // namespace

std::unique_ptr<Query> Query::Compile(std::string_view text, std::string& error)
{
    auto query = std::unique_ptr<Query>(new Query());
    Parser parser(text);
    if (!parser.ParseQuery(query->m_root))
    {
        error = parser.Error();
        return nullptr;
    }
    // Picks out relative queries such as "@x" or "./@x", where plain self steps lead to one
    // attribute step. "a/@x" and ".//@x" do not qualify, as they leave the context node, and
    // neither does a predicate on any step.
    if (query->IsSinglePath() && !query->m_root.paths[0].absolute)
    {
        const std::vector<Step>& steps = query->m_root.paths[0].steps;
        const bool selves = !steps.empty() && std::all_of(steps.begin(), steps.end() - 1, [](const Step& step) {
            return step.axis == Step::Axis::Self && !step.fromDescendants && step.predicates.empty();
        });
        const Step& last = steps.back();
        // The pointer leads into the step vector of this query's own tree, so those steps must not
        // be moved or changed later.
        if (selves && last.axis == Step::Axis::Attribute && !last.fromDescendants && last.predicates.empty())
            query->m_contextAttribute = &last;
    }
    return query;
}
} // namespace kr70::xml

namespace kr70::xml
{
std::shared_ptr<const Query> Query::CompileShared(std::u16string_view text, std::string& error)
{
    // The transparent hash and equal_to let find work on the view without building a string first.
    // The standard gives a string and a view of the same characters the same hash.
    struct TextHash
    {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view key) const noexcept { return std::hash<std::u16string_view>{}(key); }
    };
    constexpr std::size_t kCapacity = 256;
    // One cache per thread needs no lock, at the price of compiling a query once in each thread
    // that uses it.
    thread_local std::unordered_map<std::u16string, std::shared_ptr<const Query>, TextHash, std::equal_to<>> cache;
    if (const auto found = cache.find(text); found != cache.end())
        return found->second;
    std::shared_ptr<const Query> query = Compile(ToUtf8(text), error);
    // Failures are not cached, so a bad query is parsed again on the next call and fills `error`
    // again. On success `error` is not written.
    if (!query)
        return nullptr;
    // With 256 entries held, the next new query empties the whole cache. Callers that still hold a
    // shared_ptr keep their query alive.
    if (cache.size() >= kCapacity)
        cache.clear();
    cache.emplace(std::u16string(text), query);
    return query;
}
} // namespace kr70::xml
