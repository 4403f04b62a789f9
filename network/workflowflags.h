// The workflow state of a project: the four flags (configured, split, trained, tested), kept as
// one byte in the project's Config row 'Process' so that a reopened project resumes where it
// was, and the workflow step kept in Config 'Navigate'. The project (ProjectState) holds its own.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace kdb {
class Database;
}

// The stages of a project's road that the views take it up again at, nearest first.
enum class WorkflowStage : uint8_t { Unconfigured, Configured, Split, Tested };

class CProcess {
public:
    // Bit values of the stored byte.
    static constexpr uint8_t kConfigured = 1;
    static constexpr uint8_t kSplit = 2;
    static constexpr uint8_t kTrained = 4;
    static constexpr uint8_t kTested = 8;

    // The flag byte into Config 'Process' of an open project database, inside the caller's
    // transaction. Raises.
    void Write(kdb::Database& db) const;
    // Clears the four flags, then sets them from Config 'Process'; a missing file, table, row
    // or value leaves them clear.
    // False when the stored flags could not be read (its box said why): they are then not the
    // project's, and nothing is to write them back over what the file holds.
    bool Load(const QString& saDBFileName);

    bool IsConfigured() const { return m_configured; }
    void SetIsConfigured(bool value) { m_configured = value; }
    bool IsSplit() const { return m_split; }
    void SetIsSplit(bool value) { m_split = value; }
    bool IsTrained() const { return m_trained; }
    void SetIsTrained(bool value) { m_trained = value; }
    bool IsTested() const { return m_tested; }
    void SetIsTested(bool value) { m_tested = value; }

    // The byte Config 'Process' holds for the current flags.
    uint8_t Byte() const;

    // The furthest stage the flags reach: tested, else split, else configured. The flags are
    // independent, so a project may be trained without being marked split: it counts as split
    // only where `trainedCountsAsSplit` says so (opening a project resumes its training).
    WorkflowStage FurthestStage(bool trainedCountsAsSplit) const;

private:
    bool m_configured = false;
    bool m_split = false;
    bool m_trained = false;
    bool m_tested = false;
};

// What a project holds of its road, written as one value with its settings.
struct WorkflowState {
    // The workflow step the main bar was last put at (CNavigate sets it); none until one is set.
    std::optional<int32_t> step;
    CProcess flags;
    // The flags are the file's own: read from it, or made with it. Until then, and after a read
    // that failed, nothing writes them over what the file holds.
    bool flagsOwn = false;
};
