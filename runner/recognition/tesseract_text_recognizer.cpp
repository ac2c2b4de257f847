/*
 * Recognises text line by line with Tesseract engines that are kept between calls. recognize()
 * gets the engine for the language set from engine(), which makes it on first use, then gives it
 * the image and collects the lines. Clear() drops the image and the results but leaves the
 * language data loaded for the next call. The list of installed languages is only logged and does
 * not affect the outcome.
 */
#include "recognition/tesseract_text_recognizer.h"

#include <QDebug>
#include <QStringList>

#include <exception>
#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

using namespace Qt::StringLiterals;

namespace {

QString listText(const QStringList &list)
{
    return u'[' + list.join(u", "_s) + u']';
}

} // namespace

void TesseractTextRecognizer::TessDeleter::operator()(tesseract::TessBaseAPI *api) const
{
    api->End();
    delete api;
}

TesseractTextRecognizer::TesseractTextRecognizer() = default;
TesseractTextRecognizer::~TesseractTextRecognizer() = default;

// The key is the language set as spelled: "chi_sim+eng" and "eng+chi_sim" get an engine each. The
// map keeps ownership, so the caller must not delete the pointer. A failed Init sets `error`,
// frees the new engine and stores nothing, so the next call tries again.
tesseract::TessBaseAPI *TesseractTextRecognizer::engine(const QString &languages, QString &error)
{
    auto it = m_byLanguages.find(languages);
    if (it != m_byLanguages.end())
        return it->second.get();
    TessPtr api(new tesseract::TessBaseAPI);
    if (api->Init(nullptr, languages.toUtf8().constData(), tesseract::OEM_LSTM_ONLY) != 0) {
        error = u"Failed to initialise text recognition for "_s + languages;
        return nullptr;
    }
    api->SetVariable("preserve_interword_spaces", "1");
    api->SetPageSegMode(tesseract::PSM_AUTO);
    return m_byLanguages.emplace(languages, std::move(api)).first->second.get();
}

RecognitionOutcome TesseractTextRecognizer::recognize(const QImage &grey, const QString &languages)
{
    // Tesseract hands parts of a recognition to OpenMP threads that spin while they wait for each
    // other: on a busy machine a recognition took minutes instead of a second. Its parallel parts
    // run on this thread alone.
    omp_set_max_active_levels(0);
    QString error;
    tesseract::TessBaseAPI *api = engine(languages, error);
    if (!api)
        return RecognitionOutcome::failure(u"OCR_PROCESSING_ERROR"_s, error);
    std::vector<std::string> supported;
    api->GetAvailableLanguagesAsVector(&supported);
    if (supported.empty()) {
        qDebug().noquote() << u"❌ 无法获取支持的语言列表: "_s + u"no languages installed"_s;
    } else {
        QStringList names;
        for (const std::string &name : supported)
            names.append(QString::fromStdString(name));
        qDebug().noquote() << u"📋 Vision OCR 系统支持的语言: "_s + QString::number(names.size())
                        + u" 种"_s;
        qDebug().noquote() << u"🌍 支持的语言列表: "_s + listText(names);
    }
    // The names are joined by plus signs: "chi_sim+eng" has one, so 2 is logged.
    qDebug().noquote() << u"⚙️ 当前配置的语言: "_s
                    + QString::number(languages.count(u'+') + 1) + u" 种"_s;

    try {
        // One byte per pixel, with the row length to cover QImage's padding. The resolution below
        // belongs to the image set here, so this call comes first.
        api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
        // Screenshots carry no resolution; Tesseract is tuned for 300 dpi (96 breaks CJK layout).
        api->SetSourceResolution(300);
        if (api->Recognize(nullptr) != 0) {
            api->Clear();
            return RecognitionOutcome::failure(u"OCR_ERROR"_s, u"Text recognition failed"_s);
        }
        std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
        if (!it) {
            api->Clear();
            return RecognitionOutcome::failure(u"NO_RESULTS"_s, u"No text recognized"_s);
        }
        QStringList lines;
        // A page without lines leaves the list empty and still counts as a success, with empty
        // text.
        if (!it->Empty(tesseract::RIL_TEXTLINE)) {
            do {
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                // In a do-while, continue goes on to the Next() test, so a line without text is
                // skipped and the loop still advances.
                if (!text)
                    continue;
                const QString line = QString::fromUtf8(text.get()).trimmed();
                if (!line.isEmpty())
                    lines.append(line);
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
        // The iterator reads data held by the engine, so the lines are copied out before this.
        api->Clear();
        return RecognitionOutcome::success(lines.join(u'\n'));
    } catch (const std::exception &e) {
        api->Clear();
        return RecognitionOutcome::failure(u"OCR_PROCESSING_ERROR"_s, QString::fromUtf8(e.what()));
    }
}
