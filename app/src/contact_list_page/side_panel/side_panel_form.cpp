/*
 * Builds each of the panel's two forms once, on first use. The wide form is the struct's defaults.
 * The drawer form shortens every name cut, raises the shared-by-name minimum font to 16 and uses
 * its own text keys.
 */
#include "contact_list_page/side_panel/side_panel_form.h"

namespace {

SidePanelForm makeDrawerForm()
{
    SidePanelForm f;
    f.drawer = true;
    f.ownBookCut = 13;
    f.ownGroupCut = 19;
    f.sharedHeaderCut = 21;
    f.sharedGroupCut = 26;
    f.tagCut = 21;
    f.sharedByNameMinFont = 16;
    f.sharedByDomainMinFont = 16;
    f.allContactsKey = "hqtmxt5a";
    f.favouritesKey = "cc0w6o3n";
    f.addBookKey = "s4l5f1pb";
    f.addGroupKey = "dywqhcm1";
    f.tagsKey = "h8mmukqd";
    f.addTagKey = "qjfr0w9z";
    f.historyKey = "idowua2e";
    return f;
}

}  // namespace

const SidePanelForm &SidePanelForm::wide()
{
    static const SidePanelForm form;
    return form;
}

const SidePanelForm &SidePanelForm::drawerForm()
{
    // Function-local statics are built on the first call and live until exit, so the returned
    // references stay valid for the program's life.
    static const SidePanelForm form = makeDrawerForm();
    return form;
}
