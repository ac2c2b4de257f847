#pragma once

class QScrollArea;
class QString;
class QWidget;
class Speech;

// What the translate and polish pages share below their tool bars.
namespace workspace {

// The page's body in a frameless scroll area of `panel` that scrolls up and down only, named
// `name`.
QScrollArea *scrollingBody(const QString &name, QWidget *body, QWidget *panel);
// The voice as a workspace page opens: American English, at its normal pace and full volume.
void prepareVoice(Speech *speech);

} // namespace workspace
