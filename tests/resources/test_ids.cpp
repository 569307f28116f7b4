// The ids the templates and menus hand out: each resolves to one thing of
// its kind wherever kinds share a namespace (a dialog's children, a menu's
// items with its submenus), and the windows' lookups by name find it.
#include "menus.h"
#include "pm.h"
#include "resources.h"
#include "templates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// Every item of a menu, submenus' items after their submenu, separators left out.
void Flatten(PCMENUITEMTEMPLATE pItems, ULONG cItems, std::vector<MENUITEMTEMPLATE> *pOut)
{
    for (ULONG i = 0; i < cItems; ++i) {
        if (pItems[i].afStyle & MIS_SEPARATOR)
            continue;
        pOut->push_back(pItems[i]);
        if (pItems[i].afStyle & MIS_SUBMENU)
            Flatten(pItems[i].pSubmenu, pItems[i].cSubmenu, pOut);
    }
}

std::vector<MENUITEMTEMPLATE> MenuItems(ULONG idMenu)
{
    ULONG c = 0;
    PCMENUITEMTEMPLATE p = QueryMenu(idMenu, &c);
    std::vector<MENUITEMTEMPLATE> v;
    Flatten(p, c, &v);
    return v;
}

std::vector<ULONG> ItemIds(const DLGTEMPLATE *pTpl)
{
    std::vector<ULONG> v;
    for (ULONG i = 0; i < pTpl->cItems; ++i)
        v.push_back(pTpl->pItems[i].id);
    return v;
}

template <typename T>
bool Distinct(const std::vector<T> &v)
{
    return std::set<T>(v.begin(), v.end()).size() == v.size();
}

// The templates' numbers name three different templates, the frames' ids the
// ones the windows are told apart by.
TEST(Ids, EveryTemplateNumberFindsItsOwnTemplate)
{
    struct Case {
        const char *name;
        ULONG id;
        ULONG idFrame;
        ULONG cItems;
    } cases[] = {
        {"IDD_MAINWND", IDD_MAINWND, IDD_MAINWND, 10},
        {"IDD_MAINWND_SMALL", IDD_MAINWND_SMALL, IDD_MAINWND, 10},
        {"IDD_BUBBLE", IDD_BUBBLE, IDD_BUBBLE, 1},
        {"IDD_MODINFO", IDD_MODINFO, IDD_MODINFO, 1},
        {"IDD_MODINFO_PAGE", IDD_MODINFO_PAGE, IDD_MODINFO_PAGE, 1},
    };
    std::set<const DLGTEMPLATE *> seen;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DLGTEMPLATE *p = QueryTemplate(c.id);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(seen.insert(p).second) << "another number finds the same template";
        EXPECT_EQ(p->id, c.idFrame);
        EXPECT_EQ(p->cItems, c.cItems);
    }
    EXPECT_EQ(QueryTemplate(IDM_MAINPOPUP), nullptr);
}

// WinWindowFromID finds the first child with an id: two children of the main
// window under one id would hide one of them from every lookup.
TEST(Ids, MainWindowChildrenAreDistinctAndTheSameInBothTemplates)
{
    const DLGTEMPLATE *pFull = QueryTemplate(IDD_MAINWND);
    const DLGTEMPLATE *pSmall = QueryTemplate(IDD_MAINWND_SMALL);
    ASSERT_TRUE(pFull && pSmall);
    const std::vector<ULONG> buttons = ItemIds(pFull);
    EXPECT_EQ(ItemIds(pSmall), buttons) << "the same buttons in the same tab order";
    std::vector<ULONG> children = buttons;
    children.push_back(ID_INFOZONE);
    children.push_back(ID_VOLUME);
    EXPECT_TRUE(Distinct(children));
    // The buttons the main window reaches by name.
    for (ULONG id :
         {ID_CLOSE, ID_OPEN, ID_SETTINGS, ID_QUEUEVIEW, ID_MODINFO, ID_MIXER, ID_NEXT, ID_STOP, ID_PLAY, ID_PREV})
        EXPECT_EQ(std::count(buttons.begin(), buttons.end(), id), 1) << "button " << id;
    const std::vector<ULONG> bubble = ItemIds(QueryTemplate(IDD_BUBBLE));
    EXPECT_EQ(bubble, std::vector<ULONG>{IDC_BUBBLETEXT});
}

// A button's "#n" text names its face: a registered bitmap, each button its
// own, and the same face for a button in both templates.
TEST(Ids, EveryButtonFaceIsARegisteredBitmapOfItsOwn)
{
    RegisterResources();
    HDC hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    SIZEL size{16, 16};
    HPS hps = GpiCreatePS(0, hdc, &size, PU_PELS | GPIA_ASSOC);
    const DLGTEMPLATE *pFull = QueryTemplate(IDD_MAINWND);
    const DLGTEMPLATE *pSmall = QueryTemplate(IDD_MAINWND_SMALL);
    ASSERT_TRUE(pFull && pSmall);
    std::vector<ULONG> faces;
    for (ULONG i = 0; i < pFull->cItems; ++i) {
        const DLGTITEM &item = pFull->pItems[i];
        SCOPED_TRACE("button " + std::to_string(item.id));
        ASSERT_TRUE(item.pszText && item.pszText[0] == '#');
        char *pszEnd = nullptr;
        const ULONG idFace = std::strtoul(item.pszText + 1, &pszEnd, 10);
        EXPECT_EQ(*pszEnd, 0);
        faces.push_back(idFace);
        HBITMAP hbm = GpiLoadBitmap(hps, 0, idFace, 0, 0);
        EXPECT_NE(hbm, NULLHANDLE) << "face " << idFace;
        GpiDeleteBitmap(hbm);
        EXPECT_STREQ(pSmall->pItems[i].pszText, item.pszText);
    }
    EXPECT_TRUE(Distinct(faces));
    // The play button starts with the face HandleCmd switches back to.
    const std::vector<ULONG> buttons = ItemIds(pFull);
    const auto itPlay = std::find(buttons.begin(), buttons.end(), ULONG(ID_PLAY));
    ASSERT_NE(itPlay, buttons.end());
    EXPECT_EQ(faces[itPlay - buttons.begin()], ULONG(BMP_PLAY));
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
}

// The menu's lookups search submenus: an id twice anywhere in the tree
// would send the play item's text switch or the check mark to the wrong item.
TEST(Ids, MainPopupItemsAreDistinctAndCommandsOfTheMainWindow)
{
    const std::vector<MENUITEMTEMPLATE> items = MenuItems(IDM_MAINPOPUP);
    ASSERT_EQ(items.size(), 12u);
    std::vector<USHORT> ids;
    for (const MENUITEMTEMPLATE &item : items)
        ids.push_back(item.id);
    EXPECT_TRUE(Distinct(ids));

    const std::vector<ULONG> buttons = ItemIds(QueryTemplate(IDD_MAINWND));
    std::set<ULONG> commands(buttons.begin(), buttons.end());
    commands.insert({ID_DELETE, ID_MINIMIZE, ID_MINIVIEW});
    for (const MENUITEMTEMPLATE &item : items) {
        SCOPED_TRACE(item.pszText);
        if (item.afStyle & MIS_SUBMENU)
            EXPECT_EQ(commands.count(item.id), 0u) << "a submenu's id is no command";
        else
            EXPECT_EQ(commands.count(item.id), 1u) << "an item sends a command the main window runs";
        EXPECT_NE(item.id, ID_INFOZONE);
        EXPECT_NE(item.id, ID_VOLUME);
    }
    // Every button but the module information and mixer ones is in the menu too.
    for (ULONG id : buttons) {
        if (id == ID_MODINFO || id == ID_MIXER)
            continue;
        EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << "button " << id;
    }
    ULONG c = 7;
    EXPECT_EQ(QueryMenu(IDD_MAINWND, &c), nullptr);
    EXPECT_EQ(c, 0u);
}

}  // namespace
