#pragma once

#include <QMap>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <qcorotask.h>

#include <functional>
#include <optional>

// The dialogs the web tool handlers open. An empty answer means cancelled or failed.
class LocalHtmlDialogs
{
public:
    virtual ~LocalHtmlDialogs() = default;
    // Image files, several at once.
    virtual QCoro::Task<QStringList> openImages() = 0;
    virtual QCoro::Task<QString> chooseDirectory() = 0;
    // A path to write, proposing `suggestedName` with the extension's filter.
    virtual QCoro::Task<QString> saveFile(QString title, QString suggestedName,
                                          QString extension) = 0;
};

// The desktop outside the page that the handlers reach; the route table wires the real ones.
struct LocalHtmlHandlerHooks
{
    std::function<void(const QString &)> copyText;
    std::function<std::optional<QString>()> pasteText; // none when the clipboard holds no text
    std::function<void(const QString &)> showToast;
    std::function<void()> refocusWindow;
    std::function<void()> closeWindow;
    std::function<void(const std::optional<QString> &)> refreshContent;
};

// The ten script handlers a web tool module calls by name. Each answers with a value and never
// fails into the page: failures are the values listed per handler. UI thread only.
class LocalHtmlHandlers
{
public:
    static const QStringList &names(); // the ten, in registration order

    LocalHtmlHandlers(LocalHtmlDialogs &dialogs, LocalHtmlHandlerHooks hooks);

    QCoro::Task<QVariant> call(QString name, QVariantList arguments);
    // What a handler answers when it cannot run (a call from a foreign page, for one).
    static QVariant failureValue(const QString &name);

private:
    QCoro::Task<QVariant> selectFiles();
    QCoro::Task<QVariant> chooseDirectory();
    QCoro::Task<QVariant> saveImage(QVariantList arguments);
    QCoro::Task<QVariant> saveZip(QVariantList arguments);

    LocalHtmlDialogs &m_dialogs;
    LocalHtmlHandlerHooks m_hooks;
};

namespace local_html {

inline constexpr qsizetype kLongTextLimit = 100000; // longer compare texts skip the address
// The largest picture the image compressor takes, and the most one choice of pictures may hold
// together: every byte becomes more than two in the record the page receives. The compressor's
// page states both (assets/web-modules/image-compressor).
inline constexpr qint64 kMaxImageBytes = 20 * 1024 * 1024;
inline constexpr qint64 kMaxChosenImageBytes = 50 * 1024 * 1024;

// The image extension of a file name (text after the last ".", in lower case) when it is one of
// jpg, jpeg, png, gif, webp and bmp; "" otherwise.
QString imageExtension(const QString &fileName);
// The MIME type of a file name's extension; any other extension, and none, count as JPEG.
QString mimeTypeFromExtension(const QString &fileName);
bool isImageFileName(const QString &fileName);
// A name from a page as a bare file name: the last path component, control characters removed;
// `fallback` when nothing usable is left ("", ".", "..").
QString safeBaseName(const QString &name, const QString &fallback);
// A file record {"name", "size", "type", "data"} of bytes read from `path`.
QVariantMap fileRecord(const QString &path, const QByteArray &bytes);
// Why pictures of these sizes are refused, in the interface's language; none when they are
// taken.
std::optional<QString> imageSizeRefusal(const QList<std::pair<QString, qint64>> &namesAndSizes);
// The records of the files, read whole; empty when any cannot be read or has grown past
// kMaxImageBytes, unless `skipUnreadable`: then such files are left out. Any thread.
QVariantList readFileRecords(const QStringList &paths, bool skipUnreadable = false);

struct ZipEntry
{
    QString name;
    QByteArray bytes;
};
// The entries as a ZIP file in memory; none when it could not be built.
std::optional<QByteArray> buildZip(const QList<ZipEntry> &entries, QString *error = nullptr);

// Whether `page` was served by our own server on `port`.
bool isOwnOrigin(const QUrl &page, quint16 port);
// "http://127.0.0.1:<port>/<module>/index.html" followed by the query.
QUrl moduleUrl(quint16 port, const QString &moduleName, const QString &query);
// "?text=" and the text encoded as a URI component; "" for a text over kLongTextLimit.
QString compareQuery(const QString &text);

// The page-side bridge: Qt's channel client and `callHandler(name, ...args)` giving a Promise.
QString bridgeShimScript();
QString receiverScript();
QString dragDropScript();
QString dragStateScript(bool dragging);
QString droppedFilesScript(const QVariantList &records);
QString contentScript(const std::optional<QString> &content);

// The records of the image compressor's route parameters "imageBase64", "imageMime",
// "imageName" and "imageList".
QVariantList imageRecordsFromRoute(const QMap<QString, QString> &parameters);

// JSON text of a value, for scripts and the channel.
QString jsonText(const QVariant &value);
// The same as UTF-8. Any thread.
QByteArray jsonBytes(const QVariant &value);

// A value whose strings come to more than this goes to the page in pieces of about this size,
// built off the interface's thread: one script of tens of megabytes stalls the interface while
// it is copied into the web engine.
inline constexpr qsizetype kScriptPieceBytes = 512 * 1024;
// The bytes of a value's strings, byte arrays and keys, counted without converting it.
qsizetype payloadBytes(const QVariant &value);
// Where the pieces of the JSON text end: about kScriptPieceBytes apart, never inside a character.
QList<qsizetype> pieceEnds(const QByteArray &json);
// The script handing piece `index` of `ends` to the page under `token`. Any thread.
QByteArray pieceScript(const QByteArray &json, const QList<qsizetype> &ends, qsizetype index,
                       int token);
// Every piece script of the JSON text, in order.
QList<QByteArray> pieceScripts(const QByteArray &json, int token);
// The document script collecting pieces: `tavoluneWhenPieces(token, f)` calls f with the parsed
// value once every piece of `token` has arrived.
QString piecesScript();
// The dropped-files script for records handed as the pieces of `token`.
QString droppedPiecesScript(int token);
// What a handler's reply is replaced by when its value went to the page as the pieces of `token`;
// the bridge answers the call with the value once the pieces are in.
QVariant piecesReply(int token);

} // namespace local_html
