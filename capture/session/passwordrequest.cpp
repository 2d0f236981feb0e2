/*
 * Turns a PasswordRequest into the Chinese texts a user reads, before typing a password or after a
 * capture ended without one. passwordRequestTexts() keeps a fixed order: device, reason, tries
 * left, then the closing warning, which is always added.
 */
#include "capture/session/passwordrequest.h"

#include "capture/loader/failurecause.h"

QStringList passwordRequestTexts(const PasswordRequest &request, const QString &withoutPassword)
{
    // The two-value arg() fills both markers in one pass, so a "%1" inside the description stays
    // plain text.
    QStringList texts;
    // Which device asks, whenever it is known: a password belongs to that one alone.
    if (!request.pin.isEmpty())
        texts << (request.description.isEmpty()
                      ? QStringLiteral("设备：PIN %1").arg(request.pin)
                      : QStringLiteral("设备：PIN %1（%2）").arg(request.pin, request.description));
    switch (request.why) {
    case PasswordRequest::Why::AskedBefore:
        texts << QStringLiteral("这台设备上次要求输入密码。请输入设备密码再抓图。")
              << QStringLiteral("若设备已取消密码，%1。设备若其实仍设有密码，这样的连接可能被记为输错一次。")
                     .arg(withoutPassword);
        break;
    case PasswordRequest::Why::Wanted:
        texts << QStringLiteral("设备设了密码，请输入设备密码。");
        // Looked at only here, as the policy sets it only for runs without a password, which never
        // count as Rejected.
        if (request.triedEmpty)
            texts << QStringLiteral("刚才没有密码的那次连接已被设备记为输错一次。");
        break;
    case PasswordRequest::Why::Rejected:
        texts << QStringLiteral("上次输入的密码不对，设备拒绝了它。请重新输入。");
        break;
    }
    // 0 is a real count and is shown; -1 means unknown and adds nothing.
    if (request.triesLeft >= 0)
        texts << QStringLiteral("设备还剩 %1 次密码机会。").arg(request.triesLeft);
    texts << QStringLiteral("注意：每输错一次密码，就会用掉设备的一次机会；机会用完时，设备会清除自己的全部数据。"
                            "Kestrix 不会自己重试密码，也不会保存它。");
    return texts;
}

QString passwordUnansweredText(const PasswordRequest &request)
{
    // AskedBefore is worded like Wanted.
    const bool rejected = request.why == PasswordRequest::Why::Rejected;
    QString text = FailureCause::message(rejected ? FailureCause::Cause::PasswordRejected : FailureCause::Cause::PasswordWanted);
    if (request.triesLeft >= 0)
        text += QStringLiteral("设备还剩 %1 次密码机会。").arg(request.triesLeft);
    return text;
}
