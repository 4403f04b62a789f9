/*
 * Holds the state of a network project. The constructor sets up the project file list's extension,
 * filter and default folder, with any error from that passed to IgnoreErrors. Writing a training
 * limit clears the network and both row-set flags through ForgetArrays, while writing a testing
 * limit clears only the testing flag. Setting maps a config key to a ConfigSetting bound to the
 * matching member. The project, table and database names are read from the file list and from the
 * data definition.
 */
#include "network/projectstate.h"

#include "core/apppaths.h"
#include "core/errorbox.h"
#include "core/kverror.h"
#include "data/datadef.h"

ProjectState::ProjectState() : m_ddo(std::make_shared<CDataDef>())
{
    IgnoreErrors([&] {
        m_project.SetExtAllowed(QStringLiteral("*.PRJ"));
        m_project.SetExtFilter(QStringLiteral("Korvan Project (*.PRJ)|*.PRJ"));
        m_project.SetPathDefault(AppPaths::ProgramFolder());
    });
}

ProjectState::~ProjectState() = default;

void ProjectState::FlagsStored()
{
    // Only flags the project owns are copied, so otherwise StoredFlags keeps the copy it held
    // before, and RevertFlags returns to that.
    if (m_workflow.flagsOwn)
        m_storedFlags = m_workflow.flags;
}

// --- Settings ----------------------------------------------------------------------------

void ProjectState::SetTrainLow(int32_t value)
{
    m_trainLow = value;
    // The training rows change, and the network was made from them, so the network and both row
    // sets are marked as not built.
    ForgetArrays();
}

void ProjectState::SetTrainHigh(int32_t value)
{
    m_trainHigh = value;
    ForgetArrays();
}

void ProjectState::SetTestLow(int32_t value)
{
    m_testLow = value;
    // Only the testing rows depend on a testing limit; the network and the training rows stay
    // built.
    m_testBuilt = false;
}

void ProjectState::SetTestHigh(int32_t value)
{
    m_testHigh = value;
    m_testBuilt = false;
}

ConfigSetting ProjectState::Setting(const char* key)
{
    const QLatin1StringView name(key);
    if (name == QLatin1StringView("TrainHigh"))
        return CountSetting(key, m_trainHigh);
    if (name == QLatin1StringView("TrainLow"))
        return CountSetting(key, m_trainLow);
    if (name == QLatin1StringView("TestHigh"))
        return CountSetting(key, m_testHigh);
    if (name == QLatin1StringView("TestLow"))
        return CountSetting(key, m_testLow);
    if (name == QLatin1StringView("WorkingDir"))
        return TextSetting(key, m_workingDir);
    if (name == QLatin1StringView("CyclesCompleted"))
        return CountSetting(key, m_cyclesCompleted);
    if (name == QLatin1StringView("ShuffleNum"))
        return IntegerSetting(key, m_shuffleNum);
    // Both keys are bound to the one m_bestError, and which key a project uses depends on its
    // kind.
    if (name == QLatin1StringView("BestError") || name == QLatin1StringView("BestTrainError"))
        return SingleSetting(key, m_bestError);
    // Any key not listed above raises InvalidCall, naming the key.
    throw KvError(KvErr::InvalidCall, QStringLiteral("ProjectState::Setting"), QString::fromLatin1(key));
}

QString ProjectState::ProjectFileName() const
{
    const CFile* first = m_project.Item(1);
    // Item(1) gives null when the list is empty, and then the name is empty.
    return first ? first->FileName() : QString();
}

void ProjectState::SetProjectFileName(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    IgnoreErrors([&] {
        // The current first entry is removed before the new file is added, so the list does not
        // grow with each rename.
        if (m_project.Count() > 0)
            m_project.Remove(1);
        m_project.AddFile(fileName);
    });
}

QString ProjectState::TableName() const
{
    // m_ddo can be null after SetDDO(nullptr); both names are then empty.
    return m_ddo ? m_ddo->TableName() : QString();
}

QString ProjectState::DatabaseFileName() const
{
    return m_ddo ? m_ddo->DBFileName() : QString();
}
