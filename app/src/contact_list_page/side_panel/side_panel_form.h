#pragma once

// What the panel's two forms do differently: how far names are cut, the smallest
// font of one shrinking header, and a few keys and texts.
struct SidePanelForm
{
    bool drawer = false;
    int ownBookCut = 17;
    int ownGroupCut = 25;
    int sharedHeaderCut = 27;
    int sharedGroupCut = 32;
    int tagCut = 30;
    // The header of a book shared by name may shrink further in the wide column.
    int sharedByNameMinFont = 14;
    int sharedByDomainMinFont = 16;
    const char *allContactsKey = "tuou7w25";
    const char *favouritesKey = "f5sq257x";
    const char *addBookKey = "cxhc19sn";
    const char *addGroupKey = "ak6lfg8b";
    const char *tagsKey = "gm1sljhz";
    const char *addTagKey = "mgd0mz4t";
    const char *historyKey = "hnip773t";

    static const SidePanelForm &wide();
    static const SidePanelForm &drawerForm();
    static const SidePanelForm &of(bool drawer) { return drawer ? drawerForm() : wide(); }
};
