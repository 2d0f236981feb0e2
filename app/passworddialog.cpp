#include "passworddialog.h"

#include "dialogtexts.h"
#include "reports.h"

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
    m_field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_field->setContextMenuPolicy(Qt::NoContextMenu); // no copying the secret out
    caption->setBuddy(m_field);
    row->addWidget(caption);
    row->addWidget(m_field, 1);
    layout->addLayout(row);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *ok = okButton();
    ok->setText(QStringLiteral("抓图"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    if (request.why == PasswordRequest::Why::AskedBefore) {
        // Its password may have been taken off meanwhile: then the user says so here.
        m_without = m_buttons->addButton(QStringLiteral("不用密码抓图"), QDialogButtonBox::ActionRole);
        m_without->setObjectName(QStringLiteral("withoutPassword"));
        m_without->setAutoDefault(false);
        connect(m_without, &QPushButton::clicked, this, [this] { done(WithoutPassword); });
    }
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // An empty field is no password: Enter on it does nothing.
    ok->setDefault(true);
    ok->setEnabled(false);
    connect(m_field, &QLineEdit::textChanged, ok, [ok](const QString &text) { ok->setEnabled(!text.isEmpty()); });
    setMinimumWidth(380);
    m_field->setFocus();
}

QStringList PasswordDialog::texts(const PasswordRequest &request)
{
    QStringList texts;
    switch (request.why) {
    case PasswordRequest::Why::AskedBefore:
        texts << QStringLiteral("这台设备上次要求输入密码。请输入设备密码再抓图。")
              << QStringLiteral("若设备已取消密码，请点“不用密码抓图”。设备若其实仍设有密码，"
                                "这样的连接可能被记为输错一次。");
        break;
    case PasswordRequest::Why::Wanted:
        texts << QStringLiteral("设备设了密码，请输入设备密码。");
        if (request.triedEmpty)
            texts << QStringLiteral("刚才没有密码的那次连接已被设备记为输错一次。");
        break;
    case PasswordRequest::Why::Rejected:
        texts << QStringLiteral("上次输入的密码不对，设备拒绝了它。请重新输入。");
        break;
    }
    if (request.triesLeft >= 0)
        texts << QStringLiteral("设备还剩 %1 次密码机会。").arg(request.triesLeft);
    texts << QStringLiteral("注意：每输错一次密码，就会用掉设备的一次机会；机会用完时，设备会清除自己的全部数据。"
                            "Kestrix 不会自己重试密码，也不会保存它。");
    return texts;
}

QPushButton *PasswordDialog::okButton() const
{
    return m_buttons->button(QDialogButtonBox::Ok);
}

QString PasswordDialog::takePassword()
{
    QString password = m_field->text();
    m_field->clear();
    return password;
}
