/*
 * Answers the calls a local HTML page makes by name, and builds the JavaScript and JSON that pass
 * between page and application. call() sends a name to a hook or to a coroutine that awaits a
 * dialog and then reads or writes files. On the page side, bridgeShimScript() provides
 * window.callHandler and settles its promises from JSON replies. A reply can instead be the token
 * of piecesReply(): the JSON then crosses in the scripts of pieceScripts(), and piecesScript()
 * joins them again. Dropped files reach the page as script too, through droppedFilesScript() or
 * droppedPiecesScript().
 */
#include "pages/local_html_page/local_html_handlers.h"

#include "core/thread_work.h"
#include "i18n/translation_lookup.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>
#include <qcorofuture.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

using namespace Qt::StringLiterals;

namespace {

// The "error" key is present only when there is a text for it, so a bare failure() is just
// {success: false}.
QVariantMap failure(const QString &error = {})
{
    QVariantMap result{{u"success"_s, false}};
    if (!error.isEmpty())
        result.insert(u"error"_s, error);
    return result;
}

QVariantMap success(const QString &path)
{
    return {{u"success"_s, true}, {u"path"_s, path}};
}

bool isString(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

bool isMap(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

// Nothing is skipped while decoding: a line break, or the colon of a "data:" prefix, makes the
// whole text invalid. An empty string is valid and gives empty bytes.
std::optional<QByteArray> strictBase64(const QString &text)
{
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1() cannot represent characters beyond Latin-1. One replaced by "?" already fails the
    // decoding, since "?" is not in the base64 alphabet; the size comparison catches any that were
    // dropped instead.
    if (!decoded || text.size() != text.toLatin1().size())
        return std::nullopt;
    return *decoded;
}

// Returns the error text, so an empty optional means success. QSaveFile writes to a temporary file
// and puts it in place in commit(); when a step fails, a file already at the path keeps its old
// content.
std::optional<QString> writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace

// A name added here needs a branch in call(), which answers names it doesn't know with an invalid
// QVariant, and one in failureValue() if its failure isn't null.
const QStringList &LocalHtmlHandlers::names()
{
    static const QStringList list{u"getDroppedFiles"_s,
                                  u"selectFiles"_s,
                                  u"chooseDirectory"_s,
                                  u"saveImage"_s,
                                  u"saveZip"_s,
                                  u"close"_s,
                                  u"copy"_s,
                                  u"paste"_s,
                                  u"showToast"_s,
                                  u"refreshJson"_s};
    return list;
}

LocalHtmlHandlers::LocalHtmlHandlers(LocalHtmlDialogs &dialogs, LocalHtmlHandlerHooks hooks)
    : m_dialogs(dialogs)
    , m_hooks(std::move(hooks))
{}

// Gives a failed call the same shape as the handler's ordinary answer, so that a page expecting a
// list, map, bool or string still gets one. Names without a branch, such as "close", "showToast"
// and "chooseDirectory", fail as null.
QVariant LocalHtmlHandlers::failureValue(const QString &name)
{
    if (name == u"getDroppedFiles")
        return QVariantMap();
    if (name == u"selectFiles")
        return QVariantList();
    if (name == u"saveImage" || name == u"saveZip")
        return failure();
    if (name == u"copy" || name == u"refreshJson")
        return false;
    if (name == u"paste")
        return QString();
    return {};
}

// The parameters are taken by value because the coroutine may be suspended while a dialog is open;
// references to the caller's objects could dangle by then.
QCoro::Task<QVariant> LocalHtmlHandlers::call(QString name, QVariantList arguments)
{
    // value(0) yields an invalid QVariant for an empty list, so a missing argument fails the
    // isString() checks below without a test of its own.
    const QVariant first = arguments.value(0);
    // The answer is an empty map whatever was dropped; the records are handed over by the
    // dropped-files scripts further down.
    if (name == u"getDroppedFiles")
        co_return QVariantMap();
    if (name == u"selectFiles")
        co_return co_await selectFiles();
    if (name == u"chooseDirectory")
        co_return co_await chooseDirectory();
    if (name == u"saveImage")
        co_return co_await saveImage(std::move(arguments));
    if (name == u"saveZip")
        co_return co_await saveZip(std::move(arguments));
    if (name == u"close") {
        if (m_hooks.closeWindow)
            m_hooks.closeWindow();
        co_return QVariant();
    }
    // The answer tells whether the argument was a string. The hook's result plays no part in it,
    // and neither does its absence.
    if (name == u"copy") {
        if (!isString(first))
            co_return false;
        if (m_hooks.copyText)
            m_hooks.copyText(first.toString());
        co_return true;
    }
    // Both a missing hook and a clipboard without text (nullopt) become an empty string, so the
    // page gets a string in either case.
    if (name == u"paste")
        co_return (m_hooks.pasteText ? m_hooks.pasteText() : std::nullopt).value_or(QString());
    if (name == u"showToast") {
        if (isString(first) && m_hooks.showToast)
            m_hooks.showToast(first.toString());
        co_return QVariant();
    }
    if (name == u"refreshJson") {
        if (!isString(first))
            co_return false;
        if (m_hooks.refreshContent)
            m_hooks.refreshContent(first.toString());
        co_return true;
    }
    co_return QVariant();
}

// All or nothing: one file that is too large or unreadable makes the answer an empty list, the
// same as a cancelled dialog.
QCoro::Task<QVariant> LocalHtmlHandlers::selectFiles()
{
    const QStringList paths = co_await m_dialogs.openImages();
    // Done before the result is looked at, so the window regains focus after a cancelled dialog
    // too. The hooks are members, so this object has to live until the dialog has returned.
    if (m_hooks.refocusWindow)
        m_hooks.refocusWindow();
    if (paths.isEmpty())
        co_return QVariantList();
    // Too large is known from the sizes alone, before a byte is read.
    QList<std::pair<QString, qint64>> sizes;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // size() is 0 for a file that doesn't exist, so such a path passes the size check and is
        // refused when readFileRecords() fails to open it.
        sizes.append({info.fileName(), info.size()});
    }
    if (const std::optional<QString> refusal = local_html::imageSizeRefusal(sizes)) {
        qDebug().noquote() << u"选择文件失败: "_s + *refusal;
        if (m_hooks.showToast)
            m_hooks.showToast(*refusal);
        co_return QVariantList();
    }
    // Reading and encoding take a large picture seconds: not on the interface's thread. The
    // handlers may be gone when it is done; nothing of them is used after it.
    // Started before the co_await: g++ 12 destroys what a co_await expression's temporaries
    // hold twice.
    QFuture<QVariantList> reading =
            core::runOnWorkPool([paths] { return local_html::readFileRecords(paths, false); });
    co_return co_await reading;
}

QCoro::Task<QVariant> LocalHtmlHandlers::chooseDirectory()
{
    const QString path = co_await m_dialogs.chooseDirectory();
    if (m_hooks.refocusWindow)
        m_hooks.refocusWindow();
    if (path.isEmpty())
        co_return QVariant();
    co_return path;
}

// Everything that can be refused without the user is checked first, then the path is asked for,
// then the file is written. A cancelled dialog is reported as a failure with its own text.
QCoro::Task<QVariant> LocalHtmlHandlers::saveImage(QVariantList arguments)
{
    if (arguments.isEmpty())
        co_return failure(u"参数错误"_s);
    const QVariant first = arguments.first();
    if (!isMap(first))
        co_return failure();
    const QVariantMap map = first.toMap();
    if (!map.contains(u"fileName"_s) || !map.contains(u"data"_s))
        co_return failure();
    const QVariant fileName = map.value(u"fileName"_s);
    const QVariant data = map.value(u"data"_s);
    if (!isString(fileName) || !isString(data)) {
        qDebug().noquote() << u"保存图片失败: 参数类型错误"_s;
        co_return failure(u"参数类型错误"_s);
    }
    // Bad data fails before the user is asked for a path it could never fill.
    const std::optional<QByteArray> bytes = strictBase64(data.toString());
    if (!bytes) {
        qDebug().noquote() << u"保存图片失败: 无效的 base64 数据"_s;
        co_return failure(u"无效的 base64 数据"_s);
    }
    const QString suggested = local_html::safeBaseName(fileName.toString(), u"image.png"_s);
    // The filter follows the proposed name: a compressed "photo.jpg" is offered as JPEG.
    QString extensions = local_html::imageExtension(suggested);
    // Both JPEG spellings are offered, with the one in the name first: "photo.jpg" gives "jpg
    // jpeg" and "photo.jpeg" gives "jpeg jpg". "a.webp" stays "webp", and a name without a known
    // image extension gives "png".
    if (extensions.isEmpty())
        extensions = u"png"_s;
    else if (extensions == u"jpg" || extensions == u"jpeg")
        extensions += extensions == u"jpg" ? u" jpeg"_s : u" jpg"_s;
    const QString path = co_await m_dialogs.saveFile(localizedText(u"save_image_title"_s),
                                                     suggested, extensions);
    if (path.isEmpty())
        co_return failure(u"保存路径为空"_s);
    if (const std::optional<QString> error = writeFile(path, *bytes)) {
        qDebug().noquote() << u"保存图片失败: "_s + *error;
        co_return failure(*error);
    }
    co_return success(path);
}

// Packs the records of the "files" list into one archive in memory and saves it where the user
// chooses. "zipName" may be left out, but if present it must be a string.
QCoro::Task<QVariant> LocalHtmlHandlers::saveZip(QVariantList arguments)
{
    if (arguments.isEmpty() || arguments.first().isNull())
        co_return failure(u"参数错误"_s);
    const QVariant first = arguments.first();
    if (!isMap(first))
        co_return failure(u"参数类型错误"_s);
    const QVariantMap map = first.toMap();
    QString zipName = u"images.zip"_s;
    if (map.contains(u"zipName"_s)) {
        const QVariant value = map.value(u"zipName"_s);
        if (!isString(value))
            co_return failure(u"zipName 类型错误"_s);
        zipName = value.toString();
    }
    // toList() gives an empty list for a missing key and for a value that is no list, so both end
    // in the same refusal.
    const QVariantList files = map.value(u"files"_s).toList();
    if (files.isEmpty())
        co_return failure(u"没有可打包的文件"_s);

    QList<local_html::ZipEntry> entries;
    // Records that are no map, or whose data is missing, no string or no valid base64, are left
    // out without failing the call.
    for (const QVariant &file : files) {
        if (!isMap(file))
            continue;
        const QVariantMap record = file.toMap();
        if (!record.contains(u"data"_s) || !isString(record.value(u"data"_s)))
            continue;
        const std::optional<QByteArray> bytes = strictBase64(record.value(u"data"_s).toString());
        if (!bytes)
            continue;
        const QVariant name = record.value(u"name"_s);
        // The name comes from the page, so it is reduced to a bare file name: "../x/a.png" is
        // stored as "a.png". A missing or non-string name becomes "file".
        entries.append(
                {local_html::safeBaseName(isString(name) ? name.toString() : u"file"_s, u"file"_s),
                 *bytes});
    }
    // The archive is finished before the dialog opens, so a packing error comes back without
    // asking for a path.
    QString error;
    const std::optional<QByteArray> zip = local_html::buildZip(entries, &error);
    if (!zip)
        co_return failure(error);

    // The directory part goes first, then the ending is added if needed: "out/shots" is proposed
    // as "shots.zip".
    QString suggested = local_html::safeBaseName(zipName, u"images.zip"_s);
    if (!suggested.endsWith(u".zip"_s))
        suggested += u".zip"_s;
    const QString path = co_await m_dialogs.saveFile(
            chineseOrLocalized(u"保存压缩包"_s, u"save_as"_s), suggested, u"zip"_s);
    if (path.isEmpty())
        co_return failure(u"保存路径为空"_s);
    // Despite its name, written holds the error text; it is empty when the file was saved.
    if (const std::optional<QString> written = writeFile(path, *zip))
        co_return failure(*written);
    co_return success(path);
}

namespace local_html {

// Returns the lower-case extension without its dot, or an empty string if it is not on the list.
// Only the part after the last dot counts: "a.b.PNG" gives "png", while "png" without a dot gives
// nothing.
QString imageExtension(const QString &fileName)
{
    if (!fileName.contains(u'.'))
        return {};
    const QString extension = fileName.section(u'.', -1).toLower();
    static const QStringList known{u"jpg"_s, u"jpeg"_s, u"png"_s, u"gif"_s, u"webp"_s, u"bmp"_s};
    return known.contains(extension) ? extension : QString();
}

QString mimeTypeFromExtension(const QString &fileName)
{
    const QString extension = imageExtension(fileName);
    // An unknown or missing extension is also reported as JPEG, so the type alone doesn't prove
    // that the name was an image's.
    if (extension.isEmpty() || extension == u"jpg" || extension == u"jpeg")
        return u"image/jpeg"_s;
    return u"image/"_s + extension;
}

bool isImageFileName(const QString &fileName)
{
    return !imageExtension(fileName).isEmpty();
}

// The result has no directory part and is never empty, "." or "..", provided the fallback isn't
// either; the fallback is returned as it is.
QString safeBaseName(const QString &name, const QString &fallback)
{
    QString base = name;
    // Both separators count on every platform, and the later one wins: "a/b\\c.png" gives "c.png".
    // A name that ends in a separator leaves nothing and takes the fallback.
    const qsizetype cut = std::max(base.lastIndexOf(u'/'), base.lastIndexOf(u'\\'));
    if (cut >= 0)
        base = base.mid(cut + 1);
    QString clean;
    for (const QChar c : std::as_const(base)) {
        // Format characters include the invisible marks that reverse the reading direction, which
        // could make a name appear to end in another extension. Trimming comes afterwards, since
        // removing a character can expose a space at either end.
        if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            clean.append(c);
    }
    clean = clean.trimmed();
    if (clean.isEmpty() || clean == u"." || clean == u"..")
        return fallback;
    return clean;
}

// "size" counts the raw bytes, not the longer base64 text in "data". The name is what follows the
// last "/", the separator Qt uses in paths.
QVariantMap fileRecord(const QString &path, const QByteArray &bytes)
{
    const QString name = path.section(u'/', -1);
    return {{u"name"_s, name},
            {u"size"_s, bytes.size()},
            {u"type"_s, mimeTypeFromExtension(name)},
            {u"data"_s, QString::fromLatin1(bytes.toBase64())}};
}

// Returns the message to show, or nothing if the choice is acceptable. A size equal to a limit
// passes. The first single file over its limit is named before the total is considered.
std::optional<QString> imageSizeRefusal(const QList<std::pair<QString, qint64>> &namesAndSizes)
{
    constexpr qint64 kMegabyte = 1024 * 1024;
    qint64 total = 0;
    for (const auto &[name, size] : namesAndSizes) {
        if (size > kMaxImageBytes)
            return localizedTextWith(u"image_too_large"_s,
                                     {{u"size"_s, QString::number(kMaxImageBytes / kMegabyte)},
                                      {u"name"_s, name}}); // a name may hold "@size"
        total += size;
    }
    if (total > kMaxChosenImageBytes)
        return localizedTextWith(u"images_too_large"_s,
                                 {{u"size"_s, QString::number(kMaxChosenImageBytes / kMegabyte)}});
    return std::nullopt;
}

// With skipUnreadable a bad file is logged and passed over; without it, one bad file discards the
// records already read and the result is empty. The flag also selects the log prefix.
QVariantList readFileRecords(const QStringList &paths, bool skipUnreadable)
{
    const QString prefix = skipUnreadable ? u"处理文件失败: "_s : u"选择文件失败: "_s;
    QVariantList records;
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qDebug().noquote() << prefix + file.errorString();
            if (skipUnreadable)
                continue;
            return {};
        }
        // Not beyond the limit, whatever the file has grown to since its size was looked at.
        const QByteArray bytes = file.read(kMaxImageBytes + 1);
        // One byte more than the limit was requested, so a file of exactly kMaxImageBytes passes
        // and a longer one shows itself by that extra byte. The error is tested as well because a
        // failed read can return fewer bytes.
        if (bytes.size() > kMaxImageBytes || file.error() != QFileDevice::NoError) {
            qDebug().noquote() << prefix
                            + (file.error() != QFileDevice::NoError ? file.errorString()
                                                                    : path + u": too large"_s);
            if (skipUnreadable)
                continue;
            return {};
        }
        records.append(fileRecord(path, bytes));
    }
    return records;
}

// Builds the archive in memory and returns nothing on failure, with the reason in *error if error
// isn't null. No entries is not treated as an error.
std::optional<QByteArray> buildZip(const QList<ZipEntry> &entries, QString *error)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
        // The inner scope ends the QuaZip, which writes through a pointer to buffer, before the
        // buffer's data is returned.
        QuaZip zip(&buffer);
        if (!zip.open(QuaZip::mdCreate)) {
            if (error)
                *error = u"无法创建压缩包 (%1)"_s.arg(zip.getZipError());
            return std::nullopt;
        }
        for (const ZipEntry &entry : entries) {
            QuaZipFile file(&zip);
            if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.name))
                || file.write(entry.bytes) != entry.bytes.size()) {
                if (error)
                    *error = u"写入压缩包失败: "_s + entry.name;
                return std::nullopt;
            }
            // An entry has to be closed before the next one is opened, since a zip is written one
            // entry at a time.
            file.close();
        }
        // Closing writes the central directory, without which the archive can't be read. It is
        // done explicitly, because an error from the destructor could no longer be reported.
        zip.close();
        if (zip.getZipError() != 0) {
            if (error)
                *error = u"无法完成压缩包 (%1)"_s.arg(zip.getZipError());
            return std::nullopt;
        }
    }
    return buffer.data();
}

bool isOwnOrigin(const QUrl &page, quint16 port)
{
    return port != 0 && page.scheme() == u"http" && page.host() == u"127.0.0.1"
            && page.port() == port;
}

QUrl moduleUrl(quint16 port, const QString &moduleName, const QString &query)
{
    // The name and query go in through one arg() call, which doesn't search inserted text for
    // markers; a query such as "?text=%20" would otherwise be altered. The query brings its own
    // "?" and may be empty.
    return QUrl(u"http://127.0.0.1:%1/%2/index.html%3"_s.arg(port).arg(moduleName, query),
                QUrl::StrictMode);
}

// "a b&c" becomes "?text=a%20b%26c". A text longer than kLongTextLimit gives no query at all, not
// a shortened one, so the caller has to deliver it another way.
QString compareQuery(const QString &text)
{
    if (text.size() > kLongTextLimit)
        return {};
    return u"?text="_s + QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString jsonText(const QVariant &value)
{
    // A QJsonDocument holds only an array or an object, so the value is wrapped in an array and
    // the brackets are cut off again: "hi" becomes ["hi"] and then "hi" with its quotes. An
    // invalid QVariant becomes null.
    const QJsonArray wrapped{QJsonValue::fromVariant(value)};
    const QByteArray text = QJsonDocument(wrapped).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

QByteArray jsonBytes(const QVariant &value)
{
    QByteArray text = QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)})
                              .toJson(QJsonDocument::Compact);
    // The brackets off in place: a copy of megabytes would be held as long.
    text.chop(1);
    text.remove(0, 1);
    return text;
}

// A cheap estimate of how large the value is as JSON, made without serialising it. Strings count
// UTF-16 units, other scalars a flat 8, and quotes and punctuation nothing: {"name": "a.png",
// "size": 10} gives 4 + 5 + 4 + 8 = 21.
qsizetype payloadBytes(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().size(); // shared, not copied
    case QMetaType::QByteArray:
        return value.toByteArray().size();
    case QMetaType::QVariantList: {
        qsizetype total = 0;
        for (const QVariant &element : value.toList())
            total += payloadBytes(element);
        return total;
    }
    case QMetaType::QVariantMap: {
        qsizetype total = 0;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            total += it.key().size() + payloadBytes(it.value());
        return total;
    }
    default:
        return 8;
    }
}

// Returns the end offset of each piece; a piece starts where the one before ended. Empty input
// gives no pieces.
QList<qsizetype> pieceEnds(const QByteArray &json)
{
    // Cut before an ASCII byte only, so that no piece splits a character.
    QList<qsizetype> ends;
    for (qsizetype start = 0; start < json.size();) {
        qsizetype end = std::min(start + kScriptPieceBytes, json.size());
        // In UTF-8, lead and continuation bytes are both 0x80 or above, so the cut moves forward
        // to the next ASCII byte or the end. A piece can therefore exceed kScriptPieceBytes, and a
        // run of non-ASCII text is never divided.
        while (end < json.size() && static_cast<uchar>(json[end]) >= 0x80)
            ++end;
        ends.append(end);
        start = end;
    }
    return ends;
}

// Writes piece number index as a call to window.tavolunePiece with the token, the index, the
// number of pieces and the text as a JavaScript string. ends must come from pieceEnds() for the
// same json, and index must lie within it.
QByteArray pieceScript(const QByteArray &json, const QList<qsizetype> &ends, qsizetype index,
                       int token)
{
    const qsizetype start = index > 0 ? ends[index - 1] : 0;
    QByteArray script = "window.tavolunePiece(" + QByteArray::number(token) + ", "
            + QByteArray::number(index) + ", " + QByteArray::number(ends.size()) + ", \"";
    script.reserve(script.size() + (ends[index] - start) + 16);
    // Runs that need no escape (base64 is all of a picture) are copied whole.
    qsizetype run = start;
    for (qsizetype at = start; at < ends[index]; ++at) {
        // The cast matters where char is signed: a UTF-8 byte of 0x80 or above would be negative,
        // fall below 0x20 and be escaped as a control character.
        const auto c = static_cast<uchar>(json[at]);
        if (c != '"' && c != '\\' && c >= 0x20)
            continue;
        script.append(json.constData() + run, at - run);
        run = at + 1;
        if (c == '"' || c == '\\')
            script.append('\\').append(char(c));
        else
            script.append("\\u00")
                    .append("0123456789abcdef"[c >> 4])
                    .append("0123456789abcdef"[c & 0xF]);
    }
    script.append(json.constData() + run, ends[index] - run);
    script.append("\");");
    return script;
}

QList<QByteArray> pieceScripts(const QByteArray &json, int token)
{
    const QList<qsizetype> ends = pieceEnds(json);
    QList<QByteArray> scripts;
    for (qsizetype i = 0; i < ends.size(); ++i)
        scripts.append(pieceScript(json, ends, i, token));
    return scripts;
}

// Must run in the page before any piece arrives. The pieces and the waiting callback may come in
// either order, as both call finish(), which acts once both are there. A repeated index isn't
// counted twice, text that doesn't parse yields null, and the first line keeps a second run from
// discarding pieces already held.
QString piecesScript()
{
    return uR"JS((function () {
  if (window.tavolunePiece) return;
  var pieces = {}, waiting = {};
  function finish(token) {
    var entry = pieces[token], done = waiting[token];
    if (!entry || !done || entry.received < entry.count) return;
    delete pieces[token];
    delete waiting[token];
    var value = null;
    try { value = JSON.parse(entry.parts.join('')); } catch (e) { value = null; }
    done(value);
  }
  window.tavolunePiece = function (token, index, count, text) {
    var entry = pieces[token] || (pieces[token] = { parts: [], received: 0, count: count });
    if (entry.parts[index] === undefined) { entry.parts[index] = text; entry.received++; }
    finish(token);
  };
  window.tavoluneWhenPieces = function (token, done) {
    waiting[token] = done;
    finish(token);
  };
})();)JS"_s;
}

// Stands in for a large reply: the shim recognises the numeric "tavolunePieces" and resolves the
// promise with the joined pieces of that token. The pieces must carry the same token.
QVariant piecesReply(int token)
{
    return QVariantMap{{u"tavolunePieces"_s, token}};
}

// Calls made before the channel is ready are queued and sent once bridge is set and its replied
// signal connected, so no reply is missed. Replies find their promise by id, so they may arrive in
// any order. Without the functions of piecesScript(), a pieces reply would resolve to the bare
// token map. Arguments that can't be serialised are sent as an empty list.
QString bridgeShimScript()
{
    return uR"JS((function () {
  if (window.callHandler) return;
  var bridge = null, queued = [], waiting = {}, nextId = 1;
  function connect() {
    new QWebChannel(qt.webChannelTransport, function (channel) {
      bridge = channel.objects.tavoluneBridge;
      bridge.replied.connect(function (id, json) {
        var resolve = waiting[id];
        if (!resolve) return;
        delete waiting[id];
        var value = null;
        try { value = JSON.parse(json); } catch (e) { value = null; }
        if (value && typeof value.tavolunePieces === 'number' && window.tavoluneWhenPieces)
          window.tavoluneWhenPieces(value.tavolunePieces, resolve);
        else
          resolve(value);
      });
      var calls = queued; queued = [];
      calls.forEach(function (send) { send(); });
    });
  }
  window.callHandler = function (name) {
    var args = Array.prototype.slice.call(arguments, 1);
    return new Promise(function (resolve) {
      var send = function () {
        var id = nextId++;
        waiting[id] = resolve;
        var json;
        try { json = JSON.stringify(args); } catch (e) { json = '[]'; }
        bridge.call(id, String(name), json === undefined ? '[]' : json);
      };
      if (bridge) send(); else queued.push(send);
    });
  };
  if (typeof qt !== 'undefined' && qt.webChannelTransport) connect();
  else document.addEventListener('DOMContentLoaded', connect);
})();)JS"_s;
}

// Passes a drop to window.handleDroppedFiles if the page has one at that moment. Otherwise it
// waits 300 ms, stores the files and fires "ostrel-drop". getDroppedFilesFromOstrel() empties the
// store as it reads, so a drop is collected once, and a newer drop replaces an uncollected one.
QString receiverScript()
{
    return uR"JS((function () {
  if (window.getDroppedFilesFromOstrel) return;
  document.addEventListener('ostrel-files-dropped', function (event) {
    var detail = event.detail;
    if (typeof window.handleDroppedFiles === 'function') {
      window.handleDroppedFiles(detail);
      return;
    }
    setTimeout(function () {
      if (Array.isArray(detail) && detail.length > 0) {
        window.droppedFilesFromOstrel = detail;
        window.dispatchEvent(new CustomEvent('ostrel-drop', { detail: { files: detail } }));
      }
    }, 300);
  });
  window.getDroppedFilesFromOstrel = function () {
    var files = window.droppedFilesFromOstrel || [];
    window.droppedFilesFromOstrel = null;
    return files;
  };
})();)JS"_s;
}

// Needs document.body, so it does nothing if run too early, and each run adds its listeners again.
// Leaving towards a child element keeps the highlight. A drop handled here only opens the page's
// file input after 100 ms; the dropped files themselves aren't passed on.
QString dragDropScript()
{
    return uR"JS((function () {
  var areas = function () { return document.querySelectorAll('.drop-area'); };
  var body = document.body;
  if (!body) return;
  body.addEventListener('dragover', function (e) {
    e.preventDefault(); e.stopPropagation();
    areas().forEach(function (a) { a.classList.add('dragging'); });
  });
  body.addEventListener('dragleave', function (e) {
    e.preventDefault(); e.stopPropagation();
    if (!e.relatedTarget || e.relatedTarget === document.body)
      areas().forEach(function (a) { a.classList.remove('dragging'); });
  });
  body.addEventListener('drop', function (e) {
    e.preventDefault(); e.stopPropagation();
    areas().forEach(function (a) { a.classList.remove('dragging'); });
    var input = document.querySelector('.file-input');
    if (e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files.length > 0 && input)
      setTimeout(function () { input.click(); }, 100);
  });
})();)JS"_s;
}

// Sets or clears the same "dragging" class as dragDropScript(), for drags that the application
// sees instead of the page.
QString dragStateScript(bool dragging)
{
    return u"document.querySelectorAll('.drop-area').forEach(function (a) { a.classList.%1('dragging'); });"_s
            .arg(dragging ? u"add"_s : u"remove"_s);
}

namespace {

// Shared by both ways of delivering a drop, so the page sees the same thing either way: the
// document event that receiverScript() listens for, then a direct call if window.vueApp offers
// one.
const auto kDropFunction =
        u"function (files) {"
        " document.dispatchEvent(new CustomEvent('ostrel-files-dropped', { detail: files }));"
        " if (window.vueApp && typeof window.vueApp.handleDroppedFiles === 'function')"
        " window.vueApp.handleDroppedFiles(files);"
        " }"_s;

} // namespace

QString droppedFilesScript(const QVariantList &records)
{
    // Both values go in through one arg() call, so a "%1" inside a file name is left alone. The
    // JSON is used directly as a JavaScript expression.
    return u"(%1)(%2);"_s.arg(kDropFunction, jsonText(records));
}

QString droppedPiecesScript(int token)
{
    // A document loaded since the pieces were sent has none of them and never runs this.
    return u"if (window.tavoluneWhenPieces) window.tavoluneWhenPieces(%1, function (files) {"
           " if (Array.isArray(files)) (%2)(files); });"_s.arg(token)
                   .arg(kDropFunction);
}

QString contentScript(const std::optional<QString> &content)
{
    // Missing content calls refreshContent(null) while empty content calls refreshContent(""), so
    // the page can tell them apart.
    const QString value = content ? jsonText(*content) : u"null"_s;
    return u"if (typeof window.refreshContent === 'function') window.refreshContent(%1);"_s.arg(
            value);
}

// Turns route parameters into records shaped like those of fileRecord(): first the single image,
// then those of the JSON list. Here "size" is the length of the base64 text, so 300 bytes of
// picture count as 400. The data isn't decoded or checked.
QVariantList imageRecordsFromRoute(const QMap<QString, QString> &parameters)
{
    QVariantList records;
    const QString base64 = parameters.value(u"imageBase64"_s);
    if (!base64.isEmpty()) {
        const QString name = parameters.value(u"imageName"_s);
        const QString mime = parameters.value(u"imageMime"_s);
        records.append(QVariantMap{{u"name"_s, name.isEmpty() ? u"from_clipboard.png"_s : name},
                                   {u"size"_s, base64.size()},
                                   {u"type"_s, mime.isEmpty() ? u"image/png"_s : mime},
                                   {u"data"_s, base64}});
    }
    const QString list = parameters.value(u"imageList"_s);
    if (list.isEmpty())
        return records;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(list.toUtf8(), &parseError);
    // Text that fails to parse and valid JSON that is an object both end here; parseError tells
    // them apart for the log. The single image, if there was one, is still returned.
    if (!document.isArray()) {
        qDebug().noquote() << u"解析图片列表失败: "_s
                        + (parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                        : u"不是列表"_s);
        return records;
    }
    for (const QJsonValue &element : document.array()) {
        if (!element.isObject() || !element.toObject().value(u"data"_s).isString()) {
            qDebug().noquote() << u"解析图片列表失败: 元素格式错误"_s;
            // The first malformed element ends the list: records before it are kept, and those
            // after it are not read.
            break;
        }
        const QJsonObject object = element.toObject();
        const QString data = object.value(u"data"_s).toString();
        const QJsonValue name = object.value(u"name"_s);
        const QJsonValue type = object.value(u"type"_s);
        // Unnamed images are numbered by the records so far, including the single image: the first
        // list element is "image_0.png" on its own and "image_1.png" after a single image.
        records.append(QVariantMap{
                {u"name"_s,
                 name.isString() ? name.toString() : u"image_%1.png"_s.arg(records.size())},
                {u"size"_s, data.size()},
                {u"type"_s, type.isString() ? type.toString() : u"image/png"_s},
                {u"data"_s, data}});
    }
    return records;
}

} // namespace local_html
