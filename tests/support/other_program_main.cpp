// Another program beside the one under test: a window of its own with a text field that prints
// each text typed into it ("typed: …"), so that a test sees where the keyboard went.
#include <QApplication>
#include <QLineEdit>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("other program"));
    field.setGeometry(40, 860, 320, 80);
    QObject::connect(&field, &QLineEdit::textChanged, [](const QString &text) {
        std::printf("typed: %s\n", text.toUtf8().constData());
        std::fflush(stdout);
    });
    field.show();
    return QApplication::exec();
}
