#pragma once

#include <QApplication>
#include <QImage>
#include <QPalette>

// The system's appearance in widget tests.
namespace testsupport {

// While it lives, the system has switched to a dark appearance: the application palette is the
// one Qt takes from a dark desktop theme. The earlier palette comes back after.
class DarkDesktop
{
public:
    DarkDesktop()
        : m_previous(QGuiApplication::palette())
    {
        QPalette dark;
        for (const auto &[role, color] : {std::pair{QPalette::Window, 0x2a2e32},
                                          {QPalette::WindowText, 0xfcfcfc},
                                          {QPalette::Base, 0x1b1e20},
                                          {QPalette::AlternateBase, 0x232629},
                                          {QPalette::Text, 0xfcfcfc},
                                          {QPalette::Button, 0x31363b},
                                          {QPalette::ButtonText, 0xfcfcfc},
                                          {QPalette::Light, 0x40464c},
                                          {QPalette::Midlight, 0x383d42},
                                          {QPalette::Mid, 0x25292c},
                                          {QPalette::Dark, 0x141618},
                                          {QPalette::Shadow, 0x0d0e0f},
                                          {QPalette::Highlight, 0x3daee9},
                                          {QPalette::HighlightedText, 0xfcfcfc},
                                          {QPalette::PlaceholderText, 0x9e9e9e}})
            dark.setColor(role, QColor(color));
        QApplication::setPalette(dark);
    }
    ~DarkDesktop() { QApplication::setPalette(m_previous); }
    DarkDesktop(const DarkDesktop &) = delete;
    DarkDesktop &operator=(const DarkDesktop &) = delete;

private:
    QPalette m_previous;
};

// How many pixels of two renderings differ; every pixel when their sizes differ.
inline qsizetype differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return qsizetype(std::max(a.width(), b.width())) * std::max(a.height(), b.height());
    qsizetype count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    }
    return count;
}

} // namespace testsupport
