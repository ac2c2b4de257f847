#pragma once

#include "core/result.h"

#include <QObject>

// The machine's connectivity as the root watches it after an offline start. The application uses
// the network information backend; tests drive their own. UI thread only.
class Connectivity : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether no connection is up now; an error when the facility cannot tell.
    virtual Result<bool> isOffline() = 0;

Q_SIGNALS:
    void changed(bool offline);
};

// Over QNetworkInformation's reachability: offline is "disconnected"; "unknown" is not offline.
// The backend is loaded on the first question, not at construction.
class NetworkInformationConnectivity final : public Connectivity
{
    Q_OBJECT

public:
    using Connectivity::Connectivity;

    Result<bool> isOffline() override;

private:
    bool m_relaying = false;
};
