/*
 * Packs the four workflow flags of CProcess into one byte that is stored as the project's Process
 * setting, and reads that byte back. Load clears the flags, then sets them only when the file
 * holds the config table and the setting. Write stores the byte through ProjectStore in an already
 * open database. FurthestStage ranks the flags so that tested outranks split, and split outranks
 * configured.
 */
#include "network/workflowflags.h"

#include "core/errorbox.h"
#include "core/pathutils.h"
#include "data/dbutilities.h"
#include "data/projectschema.h"
#include "kdb/kdb.h"
#include "network/configtext.h"
#include "network/projectstore.h"

namespace {
// Load takes a false here as nothing stored and returns true with every flag clear.
bool hasConfig(const QString& path)
{
    return Utilities::FileExists(path) && Utilities::TableExists(path, ProjectSchema::ConfigTable());
}
} // namespace

uint8_t CProcess::Byte() const
{
    uint8_t b = 0;
    if (m_configured)
        b += kConfigured;
    if (m_split)
        b += kSplit;
    if (m_trained)
        b += kTrained;
    if (m_tested)
        b += kTested;
    return b;
}

WorkflowStage CProcess::FurthestStage(bool trainedCountsAsSplit) const
{
    if (m_tested)
        return WorkflowStage::Tested;
    // For example, byte 5 (configured and trained) gives Split when trainedCountsAsSplit is true,
    // and Configured when it is false.
    if (m_split || (trainedCountsAsSplit && m_trained))
        return WorkflowStage::Split;
    if (m_configured)
        return WorkflowStage::Configured;
    return WorkflowStage::Unconfigured;
}

void CProcess::Write(kdb::Database& db) const
{
    ProjectStore(db).WriteProperty(ProjectSchema::ProcessKey(), ConfigText::FromLong(Byte()));
}

bool CProcess::Load(const QString& saDBFileName)
{
    // The flags are cleared before any check, so an early return never leaves flags from a project
    // opened earlier.
    m_configured = m_split = m_trained = m_tested = false;
    if (!hasConfig(saDBFileName))
        return true;
    return Procedure(QStringLiteral("CProcess::Load"), [&] {
        kdb::Database db = kdb::Database::Open(saDBFileName, false, true);
        const std::optional<QString> v = ProjectStore(db).Property(ProjectSchema::ProcessKey());
        if (!v)
            return;
        uint8_t b = 0;
        try {
            b = ConfigText::ToByte(*v);
        } catch (const KvError& e) {
            throw ConfigText::BadSetting(e, QStringLiteral("workflow step (setting ") + ProjectSchema::ProcessKey() + QLatin1Char(')'),
                                         *v, QStringLiteral("a number from 0 to 255"));
        }
        // Only the four known bits count: byte 10 sets split and tested, and byte 16 leaves all
        // four clear.
        m_configured = b & kConfigured;
        m_split = b & kSplit;
        m_trained = b & kTrained;
        m_tested = b & kTested;
    });
}
