/*
 * Builds the password dialog and ends it with one of three results: accepted, rejected or
 * WithoutPassword. After an accepted run the caller fetches the text with takePassword. The state
 * of the OK button follows the field's content through a signal.
 */
#include "app/passworddialog.h"

#include "app/dialogtexts.h"
#include "app/reports.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PasswordDialog::PasswordDialog(const PasswordRequest &request, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PasswordDialog"));
    setWindowTitle(QStringLiteral("设备密码 - ") + QString::fromLatin1(Reports::AppTitle));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    addDialogTexts(this, layout, texts(request));

    auto *row = new QHBoxLayout;
    auto *caption = new QLabel(QStringLiteral("设备密码："), this);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("password"));
    m_field->setEchoMode(QLineEdit::Password);
    // Asks input methods and on-screen keyboards not to show, store or predict what is typed.
    m_field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_field->setContextMenuPolicy(Qt::NoContextMenu); // no copying the secret out
    caption->setBuddy(m_field);
    row->addWidget(caption);
    row->addWidget(m_field, 1);
    layout->addLayout(row);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // okButton looks in m_buttons, so the button box must exist by now.
    QPushButton *ok = okButton();
    ok->setText(QStringLiteral("抓图"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    if (request.why == PasswordRequest::Why::AskedBefore) {
        // Its password may have been taken off meanwhile: then the user says so here.
        m_without = m_buttons->addButton(QStringLiteral("不用密码抓图"), QDialogButtonBox::ActionRole);
        m_without->setObjectName(QStringLiteral("withoutPassword"));
        // Push buttons in a dialog are auto-default: with the focus, such a button becomes the one
        // Enter presses.
        m_without->setAutoDefault(false);
        // The value 2 differs from Rejected (0) and Accepted (1), so exec() tells the three
        // endings apart.
        connect(m_without, &QPushButton::clicked, this, [this] { done(WithoutPassword); });
    }
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // An empty field is no password: Enter on it does nothing.
    ok->setDefault(true);
    // textChanged fires only on a change, so the state for the initially empty field is set by
    // hand.
    ok->setEnabled(false);
    connect(m_field, &QLineEdit::textChanged, ok, [ok](const QString &text) { ok->setEnabled(!text.isEmpty()); });
    setMinimumWidth(380);
    m_field->setFocus();
}

QStringList PasswordDialog::texts(const PasswordRequest &request)
{
    // The phrase quotes the label of the extra button made in the constructor; the two must be
    // changed together.
    return passwordRequestTexts(request, QStringLiteral("请点“不用密码抓图”"));
}

QPushButton *PasswordDialog::okButton() const
{
    return m_buttons->button(QDialogButtonBox::Ok);
}

QString PasswordDialog::takePassword()
{
    QString password = m_field->text();
    // Clearing leaves the copy just taken intact and, through textChanged, disables OK again. A
    // second call returns an empty string.
    m_field->clear();
    return password;
}
