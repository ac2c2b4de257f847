/*
 * Splits a streamed answer into answer text and reasoning with a state machine that runs over
 * m_held, the text not yet handed out. Each feed() appends its piece and split() loops, changing
 * state or consuming a marker each round, until the rest needs more input. Channel markup goes
 * through harmonyStep(), which passes the text before a token to the current state and then lets
 * takeToken() change that state. m_opened keeps reasoning that may yet prove to be the answer, and
 * flush() settles it, so it has to follow the last feed().
 */
#include "services/protocol/reasoning_splitter.h"

#include <QList>

#include <algorithm>
#include <array>

namespace {

constexpr QStringView kThinkOpen = u"<think>";
constexpr QStringView kThinkClose = u"</think>";

constexpr QStringView kStart = u"<|start|>";
constexpr QStringView kChannel = u"<|channel|>";
constexpr QStringView kMessage = u"<|message|>";
constexpr QStringView kConstrain = u"<|constrain|>";
constexpr QStringView kEnd = u"<|end|>";
constexpr QStringView kReturn = u"<|return|>";
constexpr QStringView kCall = u"<|call|>";
// Serves two uses: harmonyStep() cuts at these tokens, and a single one of them in the user's text
// turns channel reading off for the whole answer.
constexpr std::array<QStringView, 7> kTokens{kStart, kChannel, kMessage, kConstrain,
                                             kEnd,   kReturn,  kCall};

// The channel a message's header names is read from its first characters only.
constexpr qsizetype kMaxChannelName = 64;

bool isSpace(QStringView text)
{
    // Empty text counts as white space too, so harmonyStep() does not take the nothing between two
    // adjacent tokens for an answer.
    return ReasoningSplitter::leadingSpace(text) == text.size();
}

// Where the first of `markers` stands in `text` and which it is; `held` becomes where a marker
// that may still come begins at the end (the text's size when none may).
struct Found
{
    qsizetype at = -1;
    // A view of one of the static literals above, not of the searched text, so it stays valid
    // after m_held is cut.
    QStringView marker;
};

template <typename Markers>
Found findMarker(QStringView text, const Markers &markers, qsizetype &held)
{
    held = text.size();
    // Every marker opens with '<'.
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
        const QStringView rest = text.sliced(at);
        for (const QStringView marker : markers) {
            if (rest.startsWith(marker))
                return Found{at, marker};
        }
        for (const QStringView marker : markers) {
            // Only a tail that runs to the end of the text can match here. For "abc<|en" and the
            // marker <|end|>, held becomes 3: "abc" may go out and "<|en" waits for the next
            // piece.
            if (rest.size() < marker.size() && marker.startsWith(rest)) {
                held = at;
                return Found{};
            }
        }
    }
    return Found{};
}

} // namespace

qsizetype ReasoningSplitter::leadingSpace(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}

ReasoningSplitter::ReasoningSplitter(const QString &userText)
    : m_readThink(!userText.contains(kThinkClose))
    , m_readChannels(std::ranges::none_of(
              kTokens, [&userText](QStringView token) { return userText.contains(token); }))
{}

bool ReasoningSplitter::undecided() const
{
    // Once an answer message has begun, a channel answer can no longer be taken back. Opening,
    // Thinking and AnswerBeforeClose fall to the default, since a closing marker or the end may
    // still reassign their text.
    switch (m_state) {
    case State::Answer:
    case State::AfterThinking:
        return false;
    case State::Header:
    case State::Body:
    case State::Between:
        return !m_answerSeen;
    default:
        return true;
    }
}

ReasoningSplitter::Pieces ReasoningSplitter::feed(const QString &piece)
{
    Pieces out;
    // Nothing is held in this state, as each way into it empties m_held, so the piece can pass
    // through without a search.
    if (m_state == State::Answer) {
        out.content = piece;
        return out;
    }
    m_held += piece;
    split(out);
    return out;
}

void ReasoningSplitter::split(Pieces &out)
{
    for (;;) {
        switch (m_state) {
        case State::Opening: {
            const QStringView rest = QStringView(m_held).sliced(leadingSpace(m_held));
            // The white space stays in m_held: it is dropped if markup opens, but goes out with
            // the text if the answer turns out to be plain.
            if (rest.isEmpty())
                return; // white space only
            QList<QStringView> openers;
            if (m_readThink)
                openers.append(kThinkOpen);
            if (m_readChannels)
                openers += {kStart, kChannel};
            bool perhaps = false;
            // With both markups read, "<th" waits because <think> may follow, while "<b" fits no
            // opener and starts a plain answer at once.
            for (const QStringView opener : openers) {
                if (rest.size() < opener.size() && opener.startsWith(rest))
                    perhaps = true;
            }
            if (perhaps)
                return; // perhaps an opening marker
            if (m_readThink && rest.startsWith(kThinkOpen)) {
                // The tag is kept with the thinking so that flush() can give back the full text if
                // no closing tag comes.
                m_opened = kThinkOpen.toString();
                m_held = rest.sliced(kThinkOpen.size()).toString();
                m_state = State::Thinking;
            } else if (m_readChannels && (rest.startsWith(kStart) || rest.startsWith(kChannel))) {
                m_held = rest.toString();
                m_state = State::Between; // the token opens the header
            } else {
                m_state = State::AnswerBeforeClose;
            }
            break;
        }
        case State::Thinking:
        case State::AnswerBeforeClose: {
            QList<QStringView> closers;
            if (m_readThink)
                closers.append(kThinkClose);
            // Inside <think> the channel tokens are ordinary text; they close something only when
            // no markup opened the content.
            if (m_readChannels && m_state == State::AnswerBeforeClose)
                closers += {kEnd, kStart, kChannel};
            if (closers.isEmpty()) {
                m_state = State::Answer; // no markup is read in this answer
                break;
            }
            qsizetype held = 0;
            const Found found = findMarker(m_held, closers, held);
            if (found.at < 0) {
                const QString given = m_held.first(held);
                m_held.remove(0, held);
                if (m_state == State::Thinking) {
                    m_opened += given;
                    out.reasoning += given;
                } else {
                    out.content += given;
                }
                return;
            }
            // Fed "plan</thi" and then "nk>Hi", the first call hands out "plan" as content and
            // holds the rest. The second sets this flag, which tells the caller to move "plan" to
            // the reasoning, and gives "Hi" as content.
            out.earlierContentWasThinking = m_state == State::AnswerBeforeClose;
            out.reasoning += m_held.first(found.at);
            // The closing marker proves that this was thinking, so there is nothing left for
            // flush() to give back.
            m_opened.clear();
            if (found.marker == kThinkClose) {
                m_held.remove(0, found.at + kThinkClose.size());
                m_state = State::AfterThinking;
            } else {
                // A message's header was cut off: the text so far was its body.
                m_held.remove(0, found.at);
                // The marker itself stays at the front of m_held, because harmonyStep() must read
                // it to learn whether a message ended or a new header began.
                m_state = State::Between;
            }
            break;
        }
        case State::AfterThinking: {
            // After the thinking: the answer begins at its first character that is no white space.
            const qsizetype space = leadingSpace(m_held);
            // State is kept while only white space has come, so blank lines spread over several
            // pieces are all dropped.
            if (space == m_held.size()) {
                m_held.clear();
                return;
            }
            out.content += m_held.sliced(space);
            m_held.clear();
            m_state = State::Answer;
            return;
        }
        case State::Answer:
            out.content += std::exchange(m_held, QString());
            return;
        case State::Header:
        case State::Body:
        case State::Between:
            if (!harmonyStep(out))
                return;
            break;
        }
    }
}

bool ReasoningSplitter::harmonyStep(Pieces &out)
{
    qsizetype held = 0;
    const Found found = findMarker(m_held, kTokens, held);
    // Stops before the token found or before a possible token start, so a half token never reaches
    // the body or the channel name.
    const QStringView text = QStringView(m_held).first(found.at >= 0 ? found.at : held);
    switch (m_state) {
    case State::Header:
        // Role text and whatever follows <|constrain|> are dropped. The name may arrive in parts:
        // with 60 characters stored and 10 more coming, 4 are taken.
        if (m_field == Field::Channel && m_channel.size() < kMaxChannelName)
            m_channel += text.first(std::min(text.size(), kMaxChannelName - m_channel.size()));
        break;
    case State::Body:
        giveBody(text, out);
        break;
    default:
        // Text outside any message: no channel names it, so it is the answer.
        if (!isSpace(text)) {
            m_answerSeen = true;
            m_opened.clear();
            out.content += text;
        }
        break;
    }
    if (found.at < 0) {
        m_held.remove(0, held);
        return false;
    }
    // The token is removed before it is acted on, so even one that takeToken() ignores is not
    // shown and the loop in split() moves on.
    m_held.remove(0, found.at + found.marker.size());
    takeToken(found.marker);
    return true;
}

void ReasoningSplitter::giveBody(QStringView text, Pieces &out)
{
    if (m_final) {
        out.content += text;
        return;
    }
    out.reasoning += text;
    // Once an answer has been seen, later reasoning can no longer become the answer and need not
    // be kept.
    if (!m_answerSeen)
        m_opened += text;
}

void ReasoningSplitter::takeToken(QStringView token)
{
    if (token == kStart || token == kChannel) {
        m_state = State::Header;
        m_field = token == kStart ? Field::Role : Field::Channel;
        m_channel.clear();
    } else if (token == kConstrain) {
        // Ends the name, so that "json" in "<|constrain|>json" is not added to the channel.
        if (m_state == State::Header)
            m_field = Field::Other;
    } else if (token == kMessage) {
        if (m_state == State::Body)
            return;
        // The answer's channel is "final"; a message that names none is the answer as well.
        const QString name = m_channel.trimmed().section(u' ', 0, 0);
        m_final = name.isEmpty() || name == u"final";
        if (m_final && !m_answerSeen) {
            m_answerSeen = true;
            m_opened.clear();
        }
        m_state = State::Body;
        m_channel.clear();
    } else {
        // <|end|>, <|return|> and <|call|> end a message.
        m_state = State::Between;
        m_channel.clear();
    }
}

ReasoningSplitter::Pieces ReasoningSplitter::flush(bool normalEnd)
{
    Pieces out;
    switch (m_state) {
    case State::Opening:
    case State::AnswerBeforeClose:
        // A held marker start such as "</thi" was never completed, so it is plain text after all.
        out.content = std::exchange(m_held, QString());
        break;
    case State::Thinking:
        if (normalEnd) {
            // No </think> ever came: the tag was the answer's own text.
            out.content = std::exchange(m_opened, QString()) + std::exchange(m_held, QString());
            out.thinkingWasContent = true;
            m_state = State::Answer;
        } else {
            out.reasoning = std::exchange(m_held, QString());
            m_opened += out.reasoning;
        }
        break;
    case State::Body:
        // Must come before the check below: it adds the held tail to m_opened, which then holds
        // the whole reasoning.
        giveBody(std::exchange(m_held, QString()), out);
        if (normalEnd && !m_final && !m_answerSeen) {
            // The reasoning was never ended and no answer followed: it was the answer.
            out.content = std::exchange(m_opened, QString());
            // The tail is already part of the content taken from m_opened; leaving it here would
            // hand it out twice.
            out.reasoning.clear();
            out.thinkingWasContent = true;
            m_state = State::Answer;
        }
        break;
    case State::Between:
        // What is held here can only be an unfinished token, such as "<|st", and it goes out as
        // answer text.
        if (!isSpace(m_held))
            out.content = m_held;
        m_held.clear();
        break;
    case State::Header:
    case State::AfterThinking:
    case State::Answer:
        // An unfinished header names no text to show, so its tail is dropped.
        m_held.clear();
        break;
    }
    return out;
}
