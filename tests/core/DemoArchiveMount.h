// For tests over the demo archive the build packed: while it lives, the data files come from
// the program folder's archives; the previous root and archive list come back afterwards.
#pragma once

#include "core/ArchiveList.h"
#include "core/DataFile.h"

#include <string>

class DemoArchiveMount
{
public:
    explicit DemoArchiveMount(const std::string& programDir)
        : savedRoot_(GetDataRoot()), savedList_(ActiveArchiveList())
    {
        SetDataRoot(programDir + "/");
        archives_.MountArchives(nullptr);
        SetActiveArchiveList(&archives_);
    }
    ~DemoArchiveMount()
    {
        SetActiveArchiveList(savedList_);
        SetDataRoot(savedRoot_);
    }
    DemoArchiveMount(const DemoArchiveMount&) = delete;
    DemoArchiveMount& operator=(const DemoArchiveMount&) = delete;

    int MountedCount() const { return archives_.MountedCount(); }

private:
    std::string savedRoot_;
    ArchiveList* savedList_;
    ArchiveList archives_;
};
