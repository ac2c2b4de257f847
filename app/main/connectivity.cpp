/*
 * Answers whether the machine is offline from Qt's reachability value, loading the backend on
 * demand and relaying later changes as a plain offline flag.
 */
#include "main/connectivity.h"

#include <QNetworkInformation>

using namespace Qt::StringLiterals;

Result<bool> NetworkInformationConnectivity::isOffline()
{
    // instance() is null until a backend is loaded, so later calls skip the loading; after a
    // failed load the next call tries again.
    if (!QNetworkInformation::instance()
        && !QNetworkInformation::loadBackendByFeatures(
                QNetworkInformation::Feature::Reachability)) {
        return fail(ErrorKind::Failed, u"no network information backend"_s);
    }
    QNetworkInformation *information = QNetworkInformation::instance();
    // Connected once: the backend's signal is relayed for as long as this object lives.
    if (!m_relaying) {
        m_relaying = true;
        connect(information, &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability reachability) {
                    Q_EMIT changed(reachability == QNetworkInformation::Reachability::Disconnected);
                });
    }
    return information->reachability() == QNetworkInformation::Reachability::Disconnected;
}
