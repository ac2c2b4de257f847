#include "widgets/workspace_body.h"

#include "widgets/speech.h"

#include <QScrollArea>

using namespace Qt::StringLiterals;

namespace workspace {

QScrollArea *scrollingBody(const QString &name, QWidget *body, QWidget *panel)
{
    auto *scroll = new QScrollArea(panel);
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    // The area itself draws no focus: Tab goes to what it holds (and scrolls it into view).
    scroll->setFocusPolicy(Qt::NoFocus);
    return scroll;
}

void prepareVoice(Speech *speech)
{
    if (!speech)
        return;
    speech->setLanguage(u"en-US"_s);
    speech->setRate(0.0); // the voice's normal pace
    speech->setVolume(1.0);
}

} // namespace workspace
