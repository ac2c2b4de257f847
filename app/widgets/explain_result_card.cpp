/*
 * Draws one engine's explanation as a stack of blocks under the shared header, with an error box
 * above them. The provider's values are copied into m_values, and render() draws from that copy,
 * so the stale check can compare what is shown with what the provider holds now. Repaints go from
 * refresh() through apply() to render(), which ends in syncExpanded() to match fold, arrow and
 * margins to the new content. Widgets are made once in the constructor and afterwards only hidden,
 * shown or given new text. Copying takes the shown explanation, while speaking takes the
 * provider's input text.
 */
#include "widgets/explain_result_card.h"

#include "core/notifier.h"
#include "desktop/helper.h"
#include "i18n/translation_lookup.h"
#include "providers/polish_manager_provider.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/fold_box.h"
#include "widgets/speaker_voice.h"
#include "widgets/speech.h"
#include "widgets/study_labels.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Compares field by field. A field that render() starts to show must be added here as well, or a
// coarse notification that changes only that field would not repaint the card.
bool sameExplanation(const ExplainResult &a, const ExplainResult &b)
{
    return a.explanation == b.explanation && a.phonetic == b.phonetic
            && a.detailedAnalysis == b.detailedAnalysis && a.keyPoints == b.keyPoints
            && a.context == b.context && a.errorCode == b.errorCode && a.errorMsg == b.errorMsg
            && a.isPartial == b.isPartial;
}

} // namespace

bool ExplainCardValues::operator==(const ExplainCardValues &other) const
{
    // Presence is compared first, so the other side is dereferenced only when both hold a result.
    // Two absent results count as equal, and the loading flag then decides.
    if (result.has_value() != other.result.has_value()
        || (result && !sameExplanation(*result, *other.result)))
        return false;
    return isLoading == other.isLoading;
}

// Builds the whole widget tree, then assembles the card, wraps the long texts and draws for the
// first time, in that order. Without a speech object m_voice stays null, and speakText() handles
// that case.
ExplainResultCard::ExplainResultCard(Engine engine, PolishManagerProvider &polish, Speech *speech,
                                     PolishCardHooks hooks, QWidget *parent)
    : EngineResultCard(std::move(engine), polish, std::move(hooks), parent)
    , m_voice(speech ? std::make_unique<SpeakerVoice>(*speech) : nullptr)
    , m_arrow(new QToolButton(this))
    , m_body(new QWidget(this))
    , m_errorBox(new QFrame(m_body))
    , m_error(new QLabel(m_errorBox))
    , m_content(new QWidget(m_body))
{
    setObjectName(u"explainCard"_s);
    setProperty("failed", false);
    m_arrow->setObjectName(u"expandArrow"_s);
    m_arrow->setAutoRaise(true);
    connect(m_arrow, &QToolButton::clicked, this, &ExplainResultCard::pressArrow);

    const QColor red = theme::color(theme::colors::error);
    m_errorBox->setObjectName(u"errorBox"_s);
    auto *errorLayout = new QHBoxLayout(m_errorBox);
    errorLayout->setContentsMargins(10, 8, 10, 8);
    errorLayout->addWidget(MaterialIcon::label(u"error_outline"_s, red, 18, m_errorBox), 0,
                           Qt::AlignTop);
    m_error->setObjectName(u"errorText"_s);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse); // it may hold the raw answer
    errorLayout->addWidget(m_error, 1);

    // The blocks are built once; a chunk re-texts them.
    const QColor primary = theme::color(theme::colors::primary);
    // The title is left empty because render() sets it in the current language on every pass.
    m_explanationBlock = block(u"explanationBlock"_s, u"lightbulb_outline"_s,
                               theme::color(theme::colors::warning), QString(), &m_explainTitle);
    // The phonetic row sits inside the explanation block, so it is out of sight whenever that
    // block is hidden, even if a phonetic text is present.
    m_phoneticRow = new QWidget(m_explanationBlock);
    m_phoneticRow->setObjectName(u"phoneticRow"_s);
    auto *phonetic = new QHBoxLayout(m_phoneticRow);
    phonetic->setContentsMargins(0, 0, 0, 0);
    phonetic->setSpacing(6);
    phonetic->addWidget(MaterialIcon::label(u"record_voice_over"_s, primary, 16, m_phoneticRow));
    m_phonetic = study::selectableLabel(QString(), u"phoneticText"_s, m_phoneticRow);
    QFont italic = m_phonetic->font();
    italic.setItalic(true);
    m_phonetic->setFont(italic);
    phonetic->addWidget(m_phonetic);
    auto *speak = new QToolButton(m_phoneticRow);
    speak->setObjectName(u"speakButton"_s);
    speak->setAutoRaise(true);
    speak->setIcon(MaterialIcon::icon(u"volume_up"_s, primary));
    connect(speak, &QToolButton::clicked, this, &ExplainResultCard::speakInput);
    phonetic->addWidget(speak);
    phonetic->addStretch();
    m_explanation = study::selectableLabel(QString(), u"explanationText"_s, m_explanationBlock);
    m_copy = new QToolButton(m_explanationBlock);
    m_copy->setObjectName(u"copyChip"_s);
    m_copy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_copy->setIcon(MaterialIcon::icon(u"content_copy"_s, primary));
    connect(m_copy, &QToolButton::clicked, this, &ExplainResultCard::copyExplanation);
    // The cast relies on block() giving its widget a QVBoxLayout. It is needed for the copy
    // button, since the plain QLayout::addWidget() takes no alignment.
    auto *explanation = static_cast<QVBoxLayout *>(m_explanationBlock->layout());
    explanation->addWidget(m_phoneticRow);
    explanation->addWidget(m_explanation);
    explanation->addWidget(m_copy, 0, Qt::AlignRight);

    // block() always writes the title label out, but these two titles are never re-texted, so one
    // throwaway pointer serves both. The labels belong to their blocks.
    QLabel *fixedTitle = nullptr;
    m_keyPointsBlock = block(u"keyPointsBlock"_s, u"star_outline"_s,
                             theme::color(theme::colors::warning), u"关键点"_s, &fixedTitle);
    m_keyPoints = study::selectableLabel(QString(), u"keyPointsText"_s, m_keyPointsBlock);
    m_keyPointsBlock->layout()->addWidget(m_keyPoints);
    m_analysisBlock =
            block(u"analysisBlock"_s, u"analytics"_s, primary, u"详细分析"_s, &fixedTitle);
    m_analysis = study::selectableLabel(QString(), u"analysisText"_s, m_analysisBlock);
    m_analysisBlock->layout()->addWidget(m_analysis);
    // Made by hand instead of with block(), because the context has an icon beside its text and no
    // heading.
    m_contextBlock = new QWidget(m_content);
    m_contextBlock->setObjectName(u"contextBlock"_s);
    auto *context = new QHBoxLayout(m_contextBlock);
    context->setContentsMargins(0, 0, 0, 0);
    context->setSpacing(6);
    context->addWidget(MaterialIcon::label(u"info_outline"_s,
                                           theme::color(theme::colors::textSecondary), 16,
                                           m_contextBlock),
                       0, Qt::AlignTop);
    m_context = study::selectableLabel(QString(), u"contextText"_s, m_contextBlock);
    context->addWidget(m_context, 1);

    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(10);
    for (QWidget *each : {m_explanationBlock, m_keyPointsBlock, m_analysisBlock, m_contextBlock})
        content->addWidget(each);

    m_body->setObjectName(u"cardBody"_s);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(12, 0, 12, 12);
    body->addWidget(m_errorBox);
    body->addWidget(m_content);

    // Must come before render(), whose last step opens or closes the fold made here.
    assemble({m_arrow}, m_body);
    // These wrappers are what render() writes the long texts through, so all four have to exist
    // before the first call.
    m_explanationText.emplace(m_explanation, u"explanationLongText"_s);
    m_keyPointsText.emplace(m_keyPoints, u"keyPointsLongText"_s);
    m_analysisText.emplace(m_analysis, u"analysisLongText"_s);
    m_contextText.emplace(m_context, u"contextLongText"_s);

    // The parameter named engine hides the accessor and has already been moved from, so the id is
    // read through this->engine(). Filling m_values first makes the first drawing show results
    // that arrived before the card was made.
    m_values = select(polish, this->engine().id);
    render();
}

// Defined here, where SpeakerVoice is a complete type, as deleting it through m_voice requires.
ExplainResultCard::~ExplainResultCard() = default;

// Makes a block with an icon and title row, to which the caller adds its text below. The block is
// a child of m_content, which must exist by then, and titleLabel must not be null, as it is
// written without a check.
QWidget *ExplainResultCard::block(const QString &name, const QString &icon, const QColor &color,
                                  const QString &title, QLabel **titleLabel)
{
    auto *widget = new QWidget(m_content);
    widget->setObjectName(name);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(MaterialIcon::label(icon, color, 16, widget));
    *titleLabel = new QLabel(title, widget);
    (*titleLabel)->setObjectName(u"blockTitle"_s);
    head->addWidget(*titleLabel);
    head->addStretch();
    layout->addLayout(head);
    return widget;
}

// Both the stale check and the repaint read the provider through here, so they compare like with
// like. An engine without a loading entry counts as not loading.
ExplainCardValues ExplainResultCard::select(const PolishManagerProvider &polish,
                                            const QString &engineId)
{
    ExplainCardValues values;
    values.result = polish.explainResults().value(engineId);
    values.isLoading = polish.loadingStates().value(engineId, false);
    return values;
}

// The first character from U+4E00 to U+9FA5 settles it: in "ok 好" the last one is U+597D, so the
// text is spoken as zh-CN. Text with none in that range, the empty text included, gives en-US.
QString ExplainResultCard::detectLanguage(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5)
            return u"zh-CN"_s;
    }
    return u"en-US"_s;
}

bool ExplainResultCard::isStale() const
{
    return !(select(polish(), engine().id) == m_values);
}

void ExplainResultCard::apply(ExplainCardValues values)
{
    // Drops the waiting repaint first, as this one already shows the newest values. The values
    // must be stored before render(), which takes no arguments and reads m_values.
    unschedule();
    m_values = std::move(values);
    render();
}

void ExplainResultCard::refresh()
{
    apply(select(polish(), engine().id));
}

// Redraws everything from m_values, not just what changed, so it can be called at any time after
// construction with the same outcome for the same values.
void ExplainResultCard::render()
{
    countRender();
    const bool failed = m_values.failed();
    m_explainTitle->setText(localizedText(u"explain"_s));
    m_copy->setText(localizedText(u"copy"_s));
    setLoading(m_values.isLoading);
    const bool finished = m_values.finished();
    // An unfinished card shows no status icon, and the arrow below follows the same flag, so
    // neither appears until there is an outcome.
    showStatus(!finished ? Status::none : failed ? Status::failed : Status::done);
    m_arrow->setVisible(finished);
    // Qt evaluates style rules on a dynamic property when a widget is polished, so a change needs
    // this pair to take effect. The comparison spares the work on each chunk that leaves the flag
    // alone.
    if (property("failed").toBool() != failed) {
        setProperty("failed", failed);
        style()->unpolish(this);
        style()->polish(this);
    }

    m_errorBox->setVisible(failed);
    // An explanation cut off or broken off shows what came of it below the reason.
    m_content->setVisible(!failed || !m_values.explanation().isEmpty());
    // Reading the message relies on failed() being true only when there is a result. A failure
    // without a message shows the general parse text.
    if (failed)
        m_error->setText(m_values.result->errorMsg.value_or(localizedText(u"parse_failed"_s)));
    // A named empty result lets the rest read one reference whether or not there is a result; with
    // none, all the blocks hide.
    const ExplainResult empty;
    const ExplainResult &result = m_values.result ? *m_values.result : empty;
    const QString phonetic = result.phonetic.value_or(QString());
    const QString analysis = result.detailedAnalysis.value_or(QString());
    const QString context = result.context.value_or(QString());
    QStringList points;
    // Points "a" and "b" become "• a" and "• b" on lines of their own; an absent list gives no
    // points and hides the block.
    for (const QString &point : result.keyPoints.value_or(QStringList()))
        points.append(u"• "_s + point);
    // Each text is set even when its block is hidden, so an earlier answer does not linger in it.
    m_explanationBlock->setVisible(!result.explanation.isEmpty());
    m_phoneticRow->setVisible(!phonetic.isEmpty());
    m_phonetic->setText(phonetic);
    m_explanationText->show(result.explanation);
    m_keyPointsBlock->setVisible(!points.isEmpty());
    m_keyPointsText->show(points.join(u'\n'));
    m_analysisBlock->setVisible(!analysis.isEmpty());
    m_analysisText->show(analysis);
    m_contextBlock->setVisible(!context.isEmpty());
    m_contextText->show(context);
    // Comes last because the margin depends on the values just drawn.
    syncExpanded();
}

void ExplainResultCard::syncExpanded()
{
    const bool expanded = isExpanded();
    // The phonetic text is not counted, since it cannot show without an explanation.
    const bool hasContent = m_values.failed() || !m_values.explanation().isEmpty()
            || (m_values.result
                && (m_values.result->keyPoints || m_values.result->detailedAnalysis
                    || m_values.result->context));
    // Nothing to show takes no room, so an open fold of nothing is no blank strip.
    m_body->layout()->setContentsMargins(12, 0, 12, hasContent ? 12 : 0);
    fold().setOpen(expanded);
    // On the first call the property is not set yet. Without the validity test a collapsed card
    // would compare false with false, return early and leave the arrow without an icon.
    if (m_arrow->property("expanded").isValid()
        && m_arrow->property("expanded").toBool() == expanded)
        return;
    m_arrow->setProperty("expanded", expanded);
    // Up while expanded, down while collapsed.
    m_arrow->setIcon(
            MaterialIcon::icon(expanded ? u"keyboard_arrow_up"_s : u"keyboard_arrow_down"_s,
                               theme::color(theme::colors::textSecondary)));
}

void ExplainResultCard::pressArrow()
{
    // The page flips its entry first, then the card reads it back. If the page leaves the entry
    // alone, the card stays as it was.
    toggleExpanded();
    syncExpanded();
}

void ExplainResultCard::copyExplanation()
{
    copyText(m_values.explanation());
}

void ExplainResultCard::speakInput()
{
    // Speaks what the user entered, not the explanation. Input of blanks alone is trimmed to
    // nothing and ends in the toast below.
    speakText(Helper::trimmed(polish().inputText()));
}

void ExplainResultCard::speakText(const QString &text)
{
    // Checked before the voice, so the user hears of missing text even where there is no speech
    // engine; a missing engine is only logged.
    if (text.isEmpty()) {
        Notifier::toast(localizedText(u"no_text_to_speak"_s));
        return;
    }
    if (!m_voice) {
        qDebug().noquote() << u"朗读失败: "_s + u"no speech engine"_s;
        return;
    }
    // The language is chosen anew for each text and set before speaking, so a Chinese text after
    // an English one does not keep the earlier setting.
    m_voice->setLanguage(detectLanguage(text));
    m_voice->speak(text);
}
