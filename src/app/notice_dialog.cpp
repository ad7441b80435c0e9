/*
 * Builds the information dialog for notices. LinkedText turns web addresses in the message into
 * links, and ShowNoticeDialog runs the dialog modally. NoticeDialog shows an icon, the message, a
 * checkable toggle that unfolds details with the forum and local manual links, and an OK button.
 * The toggle and SetExpanded share details_ and toggle_, and SetExpanded keeps the toggle's label,
 * icon and check state in step.
 */
#include "app/notice_dialog.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace quorvin::app {

namespace {
const QString kCollapsed = QStringLiteral("Benötigen Sie mehr Informationen?");
const QString kExpanded = QStringLiteral("Erweiterte Informationen ausblenden");
}  // namespace

QString LinkedText(const QString& text) {
    static const QRegularExpression kAddress(
        QStringLiteral(R"((https?://|www\.)[^\s<>"]*[^\s<>".,;:!?)\]])"),
        QRegularExpression::CaseInsensitiveOption);
    // An empty return tells the constructor to show the text as plain text.
    if (!kAddress.match(text).hasMatch()) return {};
    QString html;
    qsizetype at = 0;
    for (auto it = kAddress.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Text between addresses is HTML-escaped, so a < in the notice cannot become markup.
        html += text.mid(at, m.capturedStart() - at).toHtmlEscaped();
        const QString address = m.captured();
        const QString target = address.startsWith(QLatin1String("www."), Qt::CaseInsensitive)
                                   ? QStringLiteral("https://") + address
                                   : address;
        html += QStringLiteral("<a href=\"%1\">%2</a>")
                    .arg(target.toHtmlEscaped(), address.toHtmlEscaped());
        at = m.capturedEnd();
    }
    html += text.mid(at).toHtmlEscaped();
    // CRLF is replaced first so it becomes one <br> and not two; lone \n and \r follow.
    html.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    html.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    return html;
}

NoticeDialog::NoticeDialog(const QString& text, const QString& helpFile, QWidget* owner)
    : QDialog(owner) {
    setWindowTitle(QStringLiteral("Quorvin Rechnungsprogramm"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    icon->setAccessibleName(QStringLiteral("Information"));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* content = new QLabel;
    content->setObjectName(QStringLiteral("noticeText"));
    content->setWordWrap(true);
    const QString linked = LinkedText(text);
    if (linked.isEmpty()) {
        content->setTextFormat(Qt::PlainText);
        content->setText(text);
        // Plain notices stay selectable with mouse and keyboard, so the text can be copied.
        content->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    } else {
        content->setTextFormat(Qt::RichText);
        content->setText(linked);
        content->setOpenExternalLinks(true);
        content->setTextInteractionFlags(Qt::TextBrowserInteraction);
    }
    content->setMinimumWidth(360);
    top->addWidget(content, 1);
    layout->addLayout(top);

    toggle_ = new QPushButton(kCollapsed);
    toggle_->setObjectName(QStringLiteral("noticeToggle"));
    toggle_->setFlat(true);
    toggle_->setCheckable(true);
    toggle_->setAutoDefault(false);  // Return confirms the notice, it does not unfold it
    toggle_->setStyleSheet(QStringLiteral("text-align: left;"));
    toggle_->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    // A click flips the check state, which reaches SetExpanded through toggled.
    connect(toggle_, &QPushButton::toggled, this, &NoticeDialog::SetExpanded);
    layout->addWidget(toggle_, 0, Qt::AlignLeft);

    details_ = new QWidget;
    auto* detailsLayout = new QVBoxLayout(details_);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    auto* info = new QLabel(QStringLiteral(
        "Mehr Informationen finden Sie in der Onlinehilfe die Sie jederzeit im Programm mit der "
        "Taste F1 erreichen oder besuchen Sie uns im Internet unter:"));
    info->setWordWrap(true);
    detailsLayout->addWidget(info);
    const QString forum = QStringLiteral(QUORVIN_FORUM_URL);
    auto* link =
        new QLabel(QStringLiteral("<a href=\"%1\">%2</a><br><a href=\"%3\">Quorvin-Handbuch</a>")
                       .arg(forum.toHtmlEscaped(), forum.toHtmlEscaped(),
                            QUrl::fromLocalFile(helpFile).toString().toHtmlEscaped()));
    link->setObjectName(QStringLiteral("noticeLink"));
    link->setTextFormat(Qt::RichText);
    link->setOpenExternalLinks(true);
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    detailsLayout->addWidget(link);
    details_->setVisible(false);
    layout->addWidget(details_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setDefault(true);
    ok->setFocus();
    layout->addWidget(buttons);

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto* footer = new QLabel(QStringLiteral("Quorvin Rechnungsprogramm – Hilfe jederzeit mit F1"));
    footer->setObjectName(QStringLiteral("noticeFooter"));
    footer->setEnabled(false);
    layout->addWidget(footer);
    // A fixed size follows the size hint, so the dialog grows and shrinks as the details are shown
    // or hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// isVisibleTo asks only about the widget's own state, so the answer stays correct while the dialog
// itself is hidden, before exec.
bool NoticeDialog::Expanded() const { return details_->isVisibleTo(this); }

void NoticeDialog::SetExpanded(bool expanded) {
    details_->setVisible(expanded);
    toggle_->setText(expanded ? kExpanded : kCollapsed);
    toggle_->setIcon(style()->standardIcon(expanded ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown));
    // The check state is set only when it differs, so a call coming from toggled does not emit
    // toggled again, while a direct call still checks the button.
    if (toggle_->isChecked() != expanded) toggle_->setChecked(expanded);
}

void ShowNoticeDialog(const QString& text, const QString& helpFile, QWidget* owner) {
    NoticeDialog dialog(text, helpFile, owner);
    dialog.exec();
}

}  // namespace quorvin::app
