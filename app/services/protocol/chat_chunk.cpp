#include "services/protocol/chat_chunk.h"

using namespace Qt::StringLiterals;

namespace {

using Kind = ChatChunk::Kind;
using Member = ChatChunk::Member;

// Where a value sits, which decides what of it is kept.
enum class Role : quint8 {
    Skip,
    Top,
    Choices,
    Choice,
    ChoiceIndex,
    ChoiceDelta
};

// A validating single-pass reader for the subset of JSON the full parser surely accepts the
// same way. `fine` turns false at the first thing outside that subset.
class Scanner
{
public:
    Scanner(QStringView text, ChatChunk &chunk)
        : m_at(text.utf16())
        , m_end(text.utf16() + text.size())
        , m_chunk(chunk)
    {}

    bool run()
    {
        skipSpace();
        Member top;
        value(Role::Top, &top);
        skipSpace();
        m_chunk.isObject = top.kind == Kind::Object;
        return m_fine && m_at == m_end;
    }

private:
    static constexpr int kMaxDepth = 64;

    bool fail()
    {
        m_fine = false;
        return false;
    }

    void skipSpace()
    {
        while (m_at < m_end
               && (*m_at == u' ' || *m_at == u'\n' || *m_at == u'\r' || *m_at == u'\t'))
            ++m_at;
    }

    bool take(char16_t c)
    {
        if (m_at < m_end && *m_at == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    bool literal(QLatin1StringView word)
    {
        if (m_end - m_at < word.size())
            return fail();
        for (const char c : word) {
            if (*m_at++ != char16_t(c))
                return fail();
        }
        return true;
    }

    static int hexDigit(char16_t c)
    {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    }

    // Four hex digits after "\u".
    int unicodeEscape()
    {
        if (m_end - m_at < 4)
            return -1;
        int code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(*m_at++);
            if (digit < 0)
                return -1;
            code = code * 16 + digit;
        }
        return code;
    }

    // The string at the opening quote; its text goes to `out` when given. With `onlyEscaped`,
    // text without escapes is left for the caller to read in place.
    bool string(QString *out, bool onlyEscaped = false, bool *wasEscaped = nullptr)
    {
        ++m_at; // the opening quote
        const char16_t *start = m_at;
        // Plain text is copied once at the end; escapes switch to building the text.
        bool escaped = false;
        QString built;
        while (m_at < m_end) {
            const char16_t c = *m_at;
            if (c == u'"') {
                if (out && escaped)
                    *out = std::move(built);
                else if (out && !onlyEscaped)
                    *out = QStringView(start, m_at).toString();
                if (wasEscaped)
                    *wasEscaped = escaped;
                ++m_at;
                return true;
            }
            if (c < 0x20)
                return fail();
            if (QChar::isSurrogate(c)) {
                // Only whole pairs: a lone half would be re-encoded before the full parser saw it.
                if (!QChar::isHighSurrogate(c) || m_end - m_at < 2
                    || !QChar::isLowSurrogate(m_at[1]))
                    return fail();
                if (escaped && out)
                    built.append(QStringView(m_at, 2));
                m_at += 2;
                continue;
            }
            if (c != u'\\') {
                if (escaped && out)
                    built.append(QChar(c));
                ++m_at;
                continue;
            }
            if (!escaped) {
                if (out)
                    built = QStringView(start, m_at).toString();
                escaped = true;
            }
            if (++m_at == m_end)
                return fail();
            const char16_t e = *m_at++;
            char16_t plain = 0;
            switch (e) {
            case u'"':
                plain = u'"';
                break;
            case u'\\':
                plain = u'\\';
                break;
            case u'/':
                plain = u'/';
                break;
            case u'b':
                plain = u'\b';
                break;
            case u'f':
                plain = u'\f';
                break;
            case u'n':
                plain = u'\n';
                break;
            case u'r':
                plain = u'\r';
                break;
            case u't':
                plain = u'\t';
                break;
            case u'u': {
                const int code = unicodeEscape();
                if (code < 0 || QChar::isLowSurrogate(char32_t(code)))
                    return fail();
                if (QChar::isHighSurrogate(char32_t(code))) {
                    if (!take(u'\\') || !take(u'u'))
                        return fail();
                    const int low = unicodeEscape();
                    if (low < 0 || !QChar::isLowSurrogate(char32_t(low)))
                        return fail();
                    if (out) {
                        built.append(QChar(char16_t(code)));
                        built.append(QChar(char16_t(low)));
                    }
                    continue;
                }
                plain = char16_t(code);
                break;
            }
            default:
                return fail();
            }
            if (out)
                built.append(QChar(plain));
        }
        return fail();
    }

    static bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

    // Plain decimals only: exponents and long numbers can overflow, which the full parser refuses.
    // `zero` tells whether the number is 0.
    bool number(bool *zero = nullptr)
    {
        const char16_t *start = m_at;
        if (zero) {
            *zero = true;
            for (const char16_t *at = m_at;
                 at < m_end && (isDigit(*at) || *at == u'-' || *at == u'.'); ++at)
                *zero = *zero && (*at == u'0' || *at == u'-' || *at == u'.');
        }
        take(u'-');
        if (take(u'0')) {
        } else if (m_at < m_end && isDigit(*m_at)) {
            while (m_at < m_end && isDigit(*m_at))
                ++m_at;
        } else {
            return fail();
        }
        if (take(u'.')) {
            if (m_at == m_end || !isDigit(*m_at))
                return fail();
            while (m_at < m_end && isDigit(*m_at))
                ++m_at;
        }
        if (m_at < m_end && (*m_at == u'e' || *m_at == u'E'))
            return fail();
        return m_at - start <= 15 || fail();
    }

    static Role childRole(Role parent, QStringView key, ChatChunk &chunk, Member *&capture)
    {
        switch (parent) {
        case Role::Top:
            if (key == QStringView(u"type")) {
                capture = &chunk.type;
            } else if (key == QStringView(u"error")) {
                capture = &chunk.error;
            } else if (key == QStringView(u"delta")) {
                capture = &chunk.delta;
            } else if (key == QStringView(u"text")) {
                capture = &chunk.text;
            } else if (key == QStringView(u"choices")) {
                // A repeated member replaces the earlier one whole.
                chunk.noAnswerChoice = true;
                clearChoice(chunk);
                capture = &chunk.choices;
                return Role::Choices;
            }
            return Role::Skip;
        case Role::Choice:
            if (key == QStringView(u"index"))
                return Role::ChoiceIndex; // the scanner captures it
            if (key == QStringView(u"delta")) {
                chunk.content = chunk.reasoning = chunk.reasoningText = {};
                capture = &chunk.choiceDelta;
                return Role::ChoiceDelta;
            }
            if (key == QStringView(u"finish_reason"))
                capture = &chunk.finishReason;
            return Role::Skip;
        case Role::ChoiceDelta:
            if (key == QStringView(u"content"))
                capture = &chunk.content;
            else if (key == QStringView(u"reasoning_content"))
                capture = &chunk.reasoning;
            else if (key == QStringView(u"reasoning"))
                capture = &chunk.reasoningText;
            return Role::Skip;
        case Role::Skip:
        case Role::Choices:
        case Role::ChoiceIndex:
            break;
        }
        return Role::Skip;
    }

    static void clearChoice(ChatChunk &chunk)
    {
        chunk.answerChoice = chunk.finishReason = chunk.choiceDelta = {};
        chunk.content = chunk.reasoning = chunk.reasoningText = {};
    }

    bool object(Role role)
    {
        ++m_at; // the opening brace
        skipSpace();
        if (take(u'}'))
            return true;
        do {
            skipSpace();
            if (m_at == m_end || *m_at != u'"')
                return fail();
            // Keys are short and rarely escaped: compare them in place when they are not.
            const char16_t *keyStart = m_at + 1;
            QString escapedKey;
            bool keyEscaped = false;
            if (!string(role == Role::Skip ? nullptr : &escapedKey, true, &keyEscaped))
                return false;
            const QStringView key =
                    keyEscaped ? QStringView(escapedKey) : QStringView(keyStart, m_at - 1);
            skipSpace();
            if (!take(u':'))
                return fail();
            Member *capture = nullptr;
            const Role child =
                    role == Role::Skip ? Role::Skip : childRole(role, key, m_chunk, capture);
            if (child == Role::ChoiceIndex)
                capture = &m_index;
            skipSpace();
            if (!value(child, capture))
                return false;
            skipSpace();
        } while (take(u','));
        return take(u'}') || fail();
    }

    bool array(Role role)
    {
        ++m_at; // the opening bracket
        skipSpace();
        if (take(u']'))
            return true;
        bool chosen = false;
        do {
            skipSpace();
            Role child = Role::Skip;
            Member *capture = nullptr;
            if (role == Role::Choices && !chosen) {
                child = Role::Choice;
                capture = &m_chunk.answerChoice;
                m_index = {};
                m_indexZero = false;
            }
            if (!value(child, capture))
                return false;
            if (child == Role::Choice) {
                // Until the answer's choice is found, each is read and dropped if it is another.
                const bool answer = m_index.kind == Kind::Absent || m_index.kind == Kind::Null
                        || (m_index.kind == Kind::Other && m_indexZero)
                        || (m_index.kind == Kind::Text && m_index.text == u"0"_s);
                if (answer) {
                    chosen = true;
                    m_chunk.noAnswerChoice = false;
                } else {
                    clearChoice(m_chunk);
                }
            }
            skipSpace();
        } while (take(u','));
        return take(u']') || fail();
    }

    bool value(Role role, Member *capture)
    {
        if (m_at == m_end)
            return fail();
        Member found;
        bool fine = true;
        switch (*m_at) {
        case u'{':
            if (++m_depth > kMaxDepth)
                return fail();
            found.kind = Kind::Object;
            fine = object(role);
            --m_depth;
            break;
        case u'[':
            if (++m_depth > kMaxDepth)
                return fail();
            found.kind = Kind::Array;
            fine = array(role);
            --m_depth;
            break;
        case u'"':
            found.kind = Kind::Text;
            fine = string(capture ? &found.text : nullptr);
            break;
        case u'n':
            found.kind = Kind::Null;
            fine = literal("null"_L1);
            break;
        case u't':
            found.kind = Kind::Other;
            fine = literal("true"_L1);
            break;
        case u'f':
            found.kind = Kind::Other;
            fine = literal("false"_L1);
            break;
        default:
            found.kind = Kind::Other;
            fine = number(role == Role::ChoiceIndex ? &m_indexZero : nullptr);
            break;
        }
        if (fine && capture)
            *capture = std::move(found);
        return fine;
    }

    const char16_t *m_at;
    const char16_t *m_end;
    ChatChunk &m_chunk;
    int m_depth = 0;
    bool m_fine = true;
    Member m_index; // of the choice being read
    bool m_indexZero = false;
};

Member memberOfValue(const Json &value)
{
    if (value.is_null())
        return {Kind::Null, {}};
    if (value.is_string())
        return {Kind::Text, json::toQString(value)};
    if (value.is_object())
        return {Kind::Object, {}};
    if (value.is_array())
        return {Kind::Array, {}};
    return {Kind::Other, {}};
}

Member memberOf(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? Member() : memberOfValue(*it);
}

} // namespace

std::optional<ChatChunk> ChatChunk::scan(QStringView data)
{
    ChatChunk chunk;
    if (!Scanner(data, chunk).run())
        return std::nullopt;
    return chunk;
}

ChatChunk ChatChunk::fromJson(const Json &chunk)
{
    ChatChunk out;
    out.isObject = chunk.is_object();
    if (!out.isObject)
        return out;
    out.error = memberOf(chunk, "error");
    out.type = memberOf(chunk, "type");
    out.delta = memberOf(chunk, "delta");
    out.text = memberOf(chunk, "text");
    out.choices = memberOf(chunk, "choices");
    if (out.choices.kind != Kind::Array)
        return out;
    const Json *choice = answerChoiceOf(chunk["choices"]);
    out.noAnswerChoice = !choice;
    if (!choice)
        return out;
    out.answerChoice = memberOfValue(*choice);
    if (!choice->is_object())
        return out;
    out.finishReason = memberOf(*choice, "finish_reason");
    out.choiceDelta = memberOf(*choice, "delta");
    if (out.choiceDelta.kind != Kind::Object)
        return out;
    const Json &delta = (*choice)["delta"];
    out.content = memberOf(delta, "content");
    out.reasoning = memberOf(delta, "reasoning_content");
    out.reasoningText = memberOf(delta, "reasoning");
    return out;
}

const Json *ChatChunk::answerChoiceOf(const Json &choices)
{
    if (!choices.is_array())
        return nullptr;
    for (const Json &choice : choices) {
        const auto index = choice.is_object() ? choice.find("index") : choice.end();
        if (!choice.is_object() || index == choice.end() || index->is_null()
            || (index->is_number() && index->get<double>() == 0.0)
            || (index->is_string() && index->get_ref<const std::string &>() == "0"))
            return &choice;
    }
    return nullptr;
}
