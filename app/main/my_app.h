#pragma once

#include <QWidget>

struct HostContext;

// The root of the interface: owns the process-wide listeners and hosts the routed pages.
// One instance, created by start-up inside the host widget and alive until exit.
class MyApp final : public QWidget
{
    Q_OBJECT

public:
    MyApp(HostContext &context, QWidget *parent = nullptr);

    static MyApp *instance(); // glue code only

private:
    HostContext &m_context;
    static inline MyApp *s_instance = nullptr;
};
