#pragma once

#include <QString>
#include <QStringView>

// Thinking that some models send inside the content, in the markups servers pass through:
// - <think> tags in both template styles: a content that opens (after white space) with <think>
//   holds the reasoning up to </think>; one whose template put <think> in the prompt sends only
//   the closing tag, so everything before the first </think> is the reasoning, though it may have
//   been handed out as answer text already.
// - gpt-oss's channels ("harmony"): messages of the form
//   [<|start|>role]<|channel|>name<|message|>text<|end|>; the "final" channel (or a message
//   naming none) is the answer, every other channel the reasoning, and the control tokens are
//   never shown. A content that does not open with a channel but later ends a message, or starts
//   one, had its first header cut off: what came before was the reasoning, as with a lone
//   </think>.
// The answer is the rest. A markup whose markers stand in the text the user gave is read as text:
// a translation of text about the tags holds them too. Pieces are split as they come; a marker
// cut between two pieces is held back until it is known. One per answer.
class ReasoningSplitter
{
public:
    struct Pieces
    {
        QString content;
        QString reasoning;
        // Only a closing marker came: all content handed out before, and `reasoning`, were the
        // thinking; `content` continues the answer after it.
        bool earlierContentWasThinking = false;
        // Thinking opened and never closed at a normal end: `content` is the whole of it (the
        // <think> tag included; the channels' tokens never), and the reasoning handed out for it
        // was answer text.
        bool thinkingWasContent = false;
    };

    explicit ReasoningSplitter(const QString &userText = QString());

    // The white space a text opens with: an answer begins at its first other character.
    static qsizetype leadingSpace(QStringView text);

    Pieces feed(const QString &piece);
    // Whether pieces to come may still move what was handed out (else it is final).
    bool undecided() const;
    // The end of the content: what was held back, as what it was taken for. At a normal end an
    // unclosed <think>, or a reasoning channel never ended, was the answer's own text.
    Pieces flush(bool normalEnd);

private:
    enum class State {
        Opening, // nothing but white space yet
        Thinking, // inside <think>
        AfterThinking, // white space after </think> is not the answer
        AnswerBeforeClose, // no markup opened: a closing marker may still come
        Answer, // plain text to the end
        Header, // a channel message's header, up to <|message|>
        Body, // a channel message's text
        Between // after a channel message
    };
    enum class Field {
        Role,
        Channel,
        Other
    };

    void split(Pieces &out);
    bool harmonyStep(Pieces &out);
    void takeToken(QStringView token);
    void giveBody(QStringView text, Pieces &out);

    bool m_readThink = true;
    bool m_readChannels = true;
    State m_state = State::Opening;
    QString m_held;
    // While thinking may still turn out to be the answer: "<think>" and the thinking after it, or
    // the text of the reasoning channels.
    QString m_opened;
    Field m_field = Field::Role;
    QString m_channel; // of the message whose header is being read
    bool m_final = false; // the message being read is the answer
    bool m_answerSeen = false; // an answer message has begun: the channels are decided
};
