#pragma once

class QLayout;
class QWidget;

namespace widgets {

// Takes a widget off the screen at once (and out of `layout` when one is given) and frees it once
// the event loop is back: the widget, or one of its children, may be inside the handler that led
// here (a button's click reaching a holder whose notification rebuilds the page).
void releaseLater(QWidget *widget, QLayout *layout = nullptr);

} // namespace widgets
