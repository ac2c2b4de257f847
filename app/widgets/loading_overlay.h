#pragma once

#include <QWidget>

// A modal loading indicator over the whole window: it dims the page and takes every mouse and key
// event while shown. Shows nest: it stays until each show has been hidden. UI thread only.
class LoadingOverlay final : public QWidget
{
    Q_OBJECT

public:
    explicit LoadingOverlay(QWidget *parent);

    void showLoading();
    void hideLoading();
    bool isLoading() const { return m_depth > 0; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_depth = 0;
};
