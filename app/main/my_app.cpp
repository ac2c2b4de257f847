#include "main/my_app.h"

#include "host_api/host_context.h"

#include <QVBoxLayout>

MyApp::MyApp(HostContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    s_instance = this;
}

MyApp *MyApp::instance()
{
    return s_instance;
}
