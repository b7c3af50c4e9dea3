#pragma once

#include <QString>
#include <QWebEngineView>

namespace vellumine::host {

// A frameless top-level window showing one page of the front end; its page draws the title bar.
class WebWindow : public QWebEngineView {
    Q_OBJECT
public:
    WebWindow(const QString &label, QWebEngineProfile *profile, QWidget *parent = nullptr);

    const QString &label() const { return label_; }

private:
    QString label_;
};

} // namespace vellumine::host
