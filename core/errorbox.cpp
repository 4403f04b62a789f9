/*
 * Turns a KvError into one of three message texts and shows it in a box, holding back repeats
 * during one user action. g_actionDepth counts the live COneBoxPerFailure guards. g_numbersShown
 * lists the error numbers already shown since the outermost guard began, and it is cleared when
 * that guard starts and when it ends. Each Show* function skips an error already marked shown and,
 * inside a guard, any number already listed. Show dispatches a Report to the matching form; its
 * message form goes straight to MsgBox with no repeat check.
 */
#include "core/errorbox.h"

#include <QList>

#include "core/prompts.h"

QString ErrorBox::StandardText(const KvError& error)
{
    return QStringLiteral("Error: %1. \n%2").arg(error.number()).arg(error.description());
}

namespace {
int g_actionDepth = 0;
QList<int32_t> g_numbersShown;

// True when the box is to be shown: no action, or its number not yet shown in this one.
bool FirstOfItsAction(const KvError& error)
{
    // Outside any guard, every box is shown and nothing is recorded.
    if (g_actionDepth == 0)
        return true;
    if (g_numbersShown.contains(error.number()))
        return false;
    g_numbersShown.append(error.number());
    return true;
}
} // namespace

ErrorBox::COneBoxPerFailure::COneBoxPerFailure()
{
    // The post-increment lets only the outermost guard clear the list. For example, guard A goes
    // 0→1 and clears the list, then guard B goes 1→2. Error 61 is shown once and its repeat is
    // held back. B's end (2→1) keeps the list, and A's end (1→0) clears it.
    if (g_actionDepth++ == 0)
        g_numbersShown.clear();
}

ErrorBox::COneBoxPerFailure::~COneBoxPerFailure()
{
    if (--g_actionDepth == 0)
        g_numbersShown.clear();
}

void ErrorBox::ShowStandard(const KvError& error, const QString& title)
{
    if (error.shown() || !FirstOfItsAction(error))
        return;
    Prompts::MsgBox(StandardText(error), MsgButtons::Ok, MsgIcon::Critical, title);
}

QString ErrorBox::PlainText(const KvError& error)
{
    return QStringLiteral("Error: %1. %2").arg(error.number()).arg(error.description());
}

void ErrorBox::ShowPlain(const KvError& error, const QString& title)
{
    if (error.shown() || !FirstOfItsAction(error))
        return;
    Prompts::MsgBox(PlainText(error), MsgButtons::Ok, MsgIcon::None, title);
}

QString ErrorBox::BareText(const KvError& error)
{
    return QStringLiteral("Error: %1\n%2").arg(error.number()).arg(error.description());
}

void ErrorBox::ShowBare(const KvError& error, const QString& title)
{
    if (error.shown() || !FirstOfItsAction(error))
        return;
    Prompts::MsgBox(BareText(error), MsgButtons::Ok, MsgIcon::Critical, title);
}

ErrorBox::Report ErrorBox::Report::Standard(const KvError& error, const QString& title)
{
    return {Form::Standard, title, error, {}, MsgIcon::None};
}

ErrorBox::Report ErrorBox::Report::Plain(const KvError& error, const QString& title)
{
    return {Form::Plain, title, error, {}, MsgIcon::None};
}

ErrorBox::Report ErrorBox::Report::Message(const QString& text, MsgIcon icon, const QString& title)
{
    return {Form::Message, title, std::nullopt, text, icon};
}

void ErrorBox::Show(const Report& report)
{
    switch (report.form) {
    case Report::Form::Standard:
        ShowStandard(*report.error, report.title);
        break;
    case Report::Form::Plain:
        ShowPlain(*report.error, report.title);
        break;
    // Messages bypass FirstOfItsAction, so a guard never holds one back.
    case Report::Form::Message:
        Prompts::MsgBox(report.text, MsgButtons::Ok, report.icon, report.title);
        break;
    }
}
