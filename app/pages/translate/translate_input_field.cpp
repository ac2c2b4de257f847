#include "pages/translate/translate_input_field.h"

#include "i18n/translation_lookup.h"

#include <QKeyEvent>

using namespace Qt::StringLiterals;

TranslateInputField::TranslateInputField(std::function<void(QString)> onSubmit, QWidget *parent)
    : ExactTextEdit(parent)
    , m_onSubmit(std::move(onSubmit))
{
    setObjectName(u"translateInput"_s);
    setFrameShape(QFrame::NoFrame);
    // As in the polish input: Tab moves the focus on, so a keyboard user can leave the field.
    setTabChangesFocus(true);
    retranslate();
}

void TranslateInputField::setRecognizing(bool recognizing)
{
    if (recognizing == m_recognizing)
        return;
    m_recognizing = recognizing;
    setEnabled(!recognizing);
    setProperty("recognizing", recognizing); // the style sheet tints the hint blue
    retranslate();
}

void TranslateInputField::retranslate()
{
    setPlaceholderText(localizedText(m_recognizing ? u"recognizing_image_text"_s
                                                   : u"please_enter_text_to_translate"_s));
}

void TranslateInputField::keyPressEvent(QKeyEvent *event)
{
    // Only the main Enter key sends; the keypad's Enter and Shift+Enter insert a new line.
    if (m_recognizing || event->key() != Qt::Key_Return || event->isAutoRepeat()
        || (event->modifiers() & Qt::ShiftModifier)) {
        ExactTextEdit::keyPressEvent(event);
        return;
    }
    event->accept(); // no new line, even when nothing is sent
    const QString trimmed = exactText().trimmed();
    if (!trimmed.isEmpty() && m_onSubmit)
        m_onSubmit(trimmed);
}
