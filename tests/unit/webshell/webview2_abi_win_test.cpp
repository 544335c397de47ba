// The hand-written WebView2 declarations against the published vtable slots and interface IDs.
// A fake engine built from the same declarations would agree with any order, so the expected
// numbers here are typed in from the interface definitions, never derived from the header.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "webshell/win/webview2_abi.hpp"

namespace {

// With the Itanium C++ ABI that g++ uses on mingw-w64, a pointer to a virtual member function
// holds 1 + the method's byte offset in the vtable (and a zero this-adjustment for these
// single-inheritance interfaces); COM's slot n is at byte offset n * sizeof(void*).
template <class Member>
long slot_of(Member member) {
    struct Representation {
        std::uintptr_t ptr;
        std::ptrdiff_t adj;
    };
    static_assert(sizeof(Member) == sizeof(Representation));
    Representation r;
    std::memcpy(&r, &member, sizeof r);
    if ((r.ptr & 1) == 0 || r.adj != 0) return -1;  // not a virtual member of the primary base
    return static_cast<long>((r.ptr - 1) / sizeof(void*));
}

struct SlotCase {
    const char* method;
    long slot;
    long expected;
};

void expect_slots(std::initializer_list<SlotCase> cases) {
    for (const auto& c : cases) EXPECT_EQ(c.slot, c.expected) << c.method;
}

TEST(WebView2Abi, MemberPointersGiveVtableSlots) {
    expect_slots({
        {"IUnknown::AddRef", slot_of(&IUnknown::AddRef), 1},
        {"IUnknown::Release", slot_of(&IUnknown::Release), 2},
    });
}

TEST(WebView2Abi, EnvironmentAndControllerSlots) {
    using E = ICoreWebView2Environment;
    using C = ICoreWebView2Controller;
    using O = ICoreWebView2EnvironmentOptions;
    expect_slots({
        {"Environment::CreateCoreWebView2Controller", slot_of(&E::CreateCoreWebView2Controller), 3},
        {"Environment::CreateWebResourceResponse", slot_of(&E::CreateWebResourceResponse), 4},
        {"Environment::get_BrowserVersionString", slot_of(&E::get_BrowserVersionString), 5},
        {"Environment::add_NewBrowserVersionAvailable", slot_of(&E::add_NewBrowserVersionAvailable), 6},
        {"Environment::remove_NewBrowserVersionAvailable", slot_of(&E::remove_NewBrowserVersionAvailable), 7},

        {"Controller::get_IsVisible", slot_of(&C::get_IsVisible), 3},
        {"Controller::put_IsVisible", slot_of(&C::put_IsVisible), 4},
        {"Controller::get_Bounds", slot_of(&C::get_Bounds), 5},
        {"Controller::put_Bounds", slot_of(&C::put_Bounds), 6},
        {"Controller::get_ZoomFactor", slot_of(&C::get_ZoomFactor), 7},
        {"Controller::put_ZoomFactor", slot_of(&C::put_ZoomFactor), 8},
        {"Controller::add_ZoomFactorChanged", slot_of(&C::add_ZoomFactorChanged), 9},
        {"Controller::remove_ZoomFactorChanged", slot_of(&C::remove_ZoomFactorChanged), 10},
        {"Controller::SetBoundsAndZoomFactor", slot_of(&C::SetBoundsAndZoomFactor), 11},
        {"Controller::MoveFocus", slot_of(&C::MoveFocus), 12},
        {"Controller::add_MoveFocusRequested", slot_of(&C::add_MoveFocusRequested), 13},
        {"Controller::remove_MoveFocusRequested", slot_of(&C::remove_MoveFocusRequested), 14},
        {"Controller::add_GotFocus", slot_of(&C::add_GotFocus), 15},
        {"Controller::remove_GotFocus", slot_of(&C::remove_GotFocus), 16},
        {"Controller::add_LostFocus", slot_of(&C::add_LostFocus), 17},
        {"Controller::remove_LostFocus", slot_of(&C::remove_LostFocus), 18},
        {"Controller::add_AcceleratorKeyPressed", slot_of(&C::add_AcceleratorKeyPressed), 19},
        {"Controller::remove_AcceleratorKeyPressed", slot_of(&C::remove_AcceleratorKeyPressed), 20},
        {"Controller::get_ParentWindow", slot_of(&C::get_ParentWindow), 21},
        {"Controller::put_ParentWindow", slot_of(&C::put_ParentWindow), 22},
        {"Controller::NotifyParentWindowPositionChanged", slot_of(&C::NotifyParentWindowPositionChanged), 23},
        {"Controller::Close", slot_of(&C::Close), 24},
        {"Controller::get_CoreWebView2", slot_of(&C::get_CoreWebView2), 25},
        {"Controller2::get_DefaultBackgroundColor", slot_of(&ICoreWebView2Controller2::get_DefaultBackgroundColor), 26},
        {"Controller2::put_DefaultBackgroundColor", slot_of(&ICoreWebView2Controller2::put_DefaultBackgroundColor), 27},

        {"EnvironmentOptions::get_AdditionalBrowserArguments", slot_of(&O::get_AdditionalBrowserArguments), 3},
        {"EnvironmentOptions::put_AdditionalBrowserArguments", slot_of(&O::put_AdditionalBrowserArguments), 4},
        {"EnvironmentOptions::get_Language", slot_of(&O::get_Language), 5},
        {"EnvironmentOptions::put_Language", slot_of(&O::put_Language), 6},
        {"EnvironmentOptions::get_TargetCompatibleBrowserVersion", slot_of(&O::get_TargetCompatibleBrowserVersion), 7},
        {"EnvironmentOptions::put_TargetCompatibleBrowserVersion", slot_of(&O::put_TargetCompatibleBrowserVersion), 8},
        {"EnvironmentOptions::get_AllowSingleSignOn…", slot_of(&O::get_AllowSingleSignOnUsingOSPrimaryAccount), 9},
        {"EnvironmentOptions::put_AllowSingleSignOn…", slot_of(&O::put_AllowSingleSignOnUsingOSPrimaryAccount), 10},
    });
}

TEST(WebView2Abi, WebViewSlots) {
    using W = ICoreWebView2;
    expect_slots({
        {"get_Settings", slot_of(&W::get_Settings), 3},
        {"get_Source", slot_of(&W::get_Source), 4},
        {"Navigate", slot_of(&W::Navigate), 5},
        {"NavigateToString", slot_of(&W::NavigateToString), 6},
        {"add_NavigationStarting", slot_of(&W::add_NavigationStarting), 7},
        {"remove_NavigationStarting", slot_of(&W::remove_NavigationStarting), 8},
        {"add_ContentLoading", slot_of(&W::add_ContentLoading), 9},
        {"remove_ContentLoading", slot_of(&W::remove_ContentLoading), 10},
        {"add_SourceChanged", slot_of(&W::add_SourceChanged), 11},
        {"remove_SourceChanged", slot_of(&W::remove_SourceChanged), 12},
        {"add_HistoryChanged", slot_of(&W::add_HistoryChanged), 13},
        {"remove_HistoryChanged", slot_of(&W::remove_HistoryChanged), 14},
        {"add_NavigationCompleted", slot_of(&W::add_NavigationCompleted), 15},
        {"remove_NavigationCompleted", slot_of(&W::remove_NavigationCompleted), 16},
        {"add_FrameNavigationStarting", slot_of(&W::add_FrameNavigationStarting), 17},
        {"remove_FrameNavigationStarting", slot_of(&W::remove_FrameNavigationStarting), 18},
        {"add_FrameNavigationCompleted", slot_of(&W::add_FrameNavigationCompleted), 19},
        {"remove_FrameNavigationCompleted", slot_of(&W::remove_FrameNavigationCompleted), 20},
        {"add_ScriptDialogOpening", slot_of(&W::add_ScriptDialogOpening), 21},
        {"remove_ScriptDialogOpening", slot_of(&W::remove_ScriptDialogOpening), 22},
        {"add_PermissionRequested", slot_of(&W::add_PermissionRequested), 23},
        {"remove_PermissionRequested", slot_of(&W::remove_PermissionRequested), 24},
        {"add_ProcessFailed", slot_of(&W::add_ProcessFailed), 25},
        {"remove_ProcessFailed", slot_of(&W::remove_ProcessFailed), 26},
        {"AddScriptToExecuteOnDocumentCreated", slot_of(&W::AddScriptToExecuteOnDocumentCreated), 27},
        {"RemoveScriptToExecuteOnDocumentCreated", slot_of(&W::RemoveScriptToExecuteOnDocumentCreated), 28},
        {"ExecuteScript", slot_of(&W::ExecuteScript), 29},
        {"CapturePreview", slot_of(&W::CapturePreview), 30},
        {"Reload", slot_of(&W::Reload), 31},
        {"PostWebMessageAsJson", slot_of(&W::PostWebMessageAsJson), 32},
        {"PostWebMessageAsString", slot_of(&W::PostWebMessageAsString), 33},
        {"add_WebMessageReceived", slot_of(&W::add_WebMessageReceived), 34},
        {"remove_WebMessageReceived", slot_of(&W::remove_WebMessageReceived), 35},
        {"CallDevToolsProtocolMethod", slot_of(&W::CallDevToolsProtocolMethod), 36},
        {"get_BrowserProcessId", slot_of(&W::get_BrowserProcessId), 37},
        {"get_CanGoBack", slot_of(&W::get_CanGoBack), 38},
        {"get_CanGoForward", slot_of(&W::get_CanGoForward), 39},
        {"GoBack", slot_of(&W::GoBack), 40},
        {"GoForward", slot_of(&W::GoForward), 41},
        {"GetDevToolsProtocolEventReceiver", slot_of(&W::GetDevToolsProtocolEventReceiver), 42},
        {"Stop", slot_of(&W::Stop), 43},
        {"add_NewWindowRequested", slot_of(&W::add_NewWindowRequested), 44},
        {"remove_NewWindowRequested", slot_of(&W::remove_NewWindowRequested), 45},
        {"add_DocumentTitleChanged", slot_of(&W::add_DocumentTitleChanged), 46},
        {"remove_DocumentTitleChanged", slot_of(&W::remove_DocumentTitleChanged), 47},
        {"get_DocumentTitle", slot_of(&W::get_DocumentTitle), 48},
        {"AddHostObjectToScript", slot_of(&W::AddHostObjectToScript), 49},
        {"RemoveHostObjectFromScript", slot_of(&W::RemoveHostObjectFromScript), 50},
        {"OpenDevToolsWindow", slot_of(&W::OpenDevToolsWindow), 51},
        {"add_ContainsFullScreenElementChanged", slot_of(&W::add_ContainsFullScreenElementChanged), 52},
        {"remove_ContainsFullScreenElementChanged", slot_of(&W::remove_ContainsFullScreenElementChanged), 53},
        {"get_ContainsFullScreenElement", slot_of(&W::get_ContainsFullScreenElement), 54},
        {"add_WebResourceRequested", slot_of(&W::add_WebResourceRequested), 55},
        {"remove_WebResourceRequested", slot_of(&W::remove_WebResourceRequested), 56},
        {"AddWebResourceRequestedFilter", slot_of(&W::AddWebResourceRequestedFilter), 57},
        {"RemoveWebResourceRequestedFilter", slot_of(&W::RemoveWebResourceRequestedFilter), 58},
        {"add_WindowCloseRequested", slot_of(&W::add_WindowCloseRequested), 59},
        {"remove_WindowCloseRequested", slot_of(&W::remove_WindowCloseRequested), 60},
    });
}

TEST(WebView2Abi, SettingsSlots) {
    using S = ICoreWebView2Settings;
    expect_slots({
        {"get_IsScriptEnabled", slot_of(&S::get_IsScriptEnabled), 3},
        {"put_IsScriptEnabled", slot_of(&S::put_IsScriptEnabled), 4},
        {"get_IsWebMessageEnabled", slot_of(&S::get_IsWebMessageEnabled), 5},
        {"put_IsWebMessageEnabled", slot_of(&S::put_IsWebMessageEnabled), 6},
        {"get_AreDefaultScriptDialogsEnabled", slot_of(&S::get_AreDefaultScriptDialogsEnabled), 7},
        {"put_AreDefaultScriptDialogsEnabled", slot_of(&S::put_AreDefaultScriptDialogsEnabled), 8},
        {"get_IsStatusBarEnabled", slot_of(&S::get_IsStatusBarEnabled), 9},
        {"put_IsStatusBarEnabled", slot_of(&S::put_IsStatusBarEnabled), 10},
        {"get_AreDevToolsEnabled", slot_of(&S::get_AreDevToolsEnabled), 11},
        {"put_AreDevToolsEnabled", slot_of(&S::put_AreDevToolsEnabled), 12},
        {"get_AreDefaultContextMenusEnabled", slot_of(&S::get_AreDefaultContextMenusEnabled), 13},
        {"put_AreDefaultContextMenusEnabled", slot_of(&S::put_AreDefaultContextMenusEnabled), 14},
        {"get_AreHostObjectsAllowed", slot_of(&S::get_AreHostObjectsAllowed), 15},
        {"put_AreHostObjectsAllowed", slot_of(&S::put_AreHostObjectsAllowed), 16},
        {"get_IsZoomControlEnabled", slot_of(&S::get_IsZoomControlEnabled), 17},
        {"put_IsZoomControlEnabled", slot_of(&S::put_IsZoomControlEnabled), 18},
        {"get_IsBuiltInErrorPageEnabled", slot_of(&S::get_IsBuiltInErrorPageEnabled), 19},
        {"put_IsBuiltInErrorPageEnabled", slot_of(&S::put_IsBuiltInErrorPageEnabled), 20},
    });
}

TEST(WebView2Abi, EventArgsSlots) {
    using NS = ICoreWebView2NavigationStartingEventArgs;
    using NC = ICoreWebView2NavigationCompletedEventArgs;
    using WM = ICoreWebView2WebMessageReceivedEventArgs;
    using NW = ICoreWebView2NewWindowRequestedEventArgs;
    using PR = ICoreWebView2PermissionRequestedEventArgs;
    expect_slots({
        {"NavigationStarting::get_Uri", slot_of(&NS::get_Uri), 3},
        {"NavigationStarting::get_IsUserInitiated", slot_of(&NS::get_IsUserInitiated), 4},
        {"NavigationStarting::get_IsRedirected", slot_of(&NS::get_IsRedirected), 5},
        {"NavigationStarting::get_RequestHeaders", slot_of(&NS::get_RequestHeaders), 6},
        {"NavigationStarting::get_Cancel", slot_of(&NS::get_Cancel), 7},
        {"NavigationStarting::put_Cancel", slot_of(&NS::put_Cancel), 8},
        {"NavigationStarting::get_NavigationId", slot_of(&NS::get_NavigationId), 9},

        {"NavigationCompleted::get_IsSuccess", slot_of(&NC::get_IsSuccess), 3},
        {"NavigationCompleted::get_WebErrorStatus", slot_of(&NC::get_WebErrorStatus), 4},
        {"NavigationCompleted::get_NavigationId", slot_of(&NC::get_NavigationId), 5},

        {"WebMessageReceived::get_Source", slot_of(&WM::get_Source), 3},
        {"WebMessageReceived::get_WebMessageAsJson", slot_of(&WM::get_WebMessageAsJson), 4},
        {"WebMessageReceived::TryGetWebMessageAsString", slot_of(&WM::TryGetWebMessageAsString), 5},

        {"NewWindowRequested::get_Uri", slot_of(&NW::get_Uri), 3},
        {"NewWindowRequested::put_NewWindow", slot_of(&NW::put_NewWindow), 4},
        {"NewWindowRequested::get_NewWindow", slot_of(&NW::get_NewWindow), 5},
        {"NewWindowRequested::put_Handled", slot_of(&NW::put_Handled), 6},
        {"NewWindowRequested::get_Handled", slot_of(&NW::get_Handled), 7},
        {"NewWindowRequested::get_IsUserInitiated", slot_of(&NW::get_IsUserInitiated), 8},
        {"NewWindowRequested::GetDeferral", slot_of(&NW::GetDeferral), 9},
        {"NewWindowRequested::get_WindowFeatures", slot_of(&NW::get_WindowFeatures), 10},

        {"PermissionRequested::get_Uri", slot_of(&PR::get_Uri), 3},
        {"PermissionRequested::get_PermissionKind", slot_of(&PR::get_PermissionKind), 4},
        {"PermissionRequested::get_IsUserInitiated", slot_of(&PR::get_IsUserInitiated), 5},
        {"PermissionRequested::get_State", slot_of(&PR::get_State), 6},
        {"PermissionRequested::put_State", slot_of(&PR::put_State), 7},
        {"PermissionRequested::GetDeferral", slot_of(&PR::GetDeferral), 8},

        {"ProcessFailed::get_ProcessFailedKind", slot_of(&ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind), 3},
        {"Deferral::Complete", slot_of(&ICoreWebView2Deferral::Complete), 3},
    });
}

TEST(WebView2Abi, HandlerInvokeIsSlotThree) {
    expect_slots({
        {"EnvironmentCompleted", slot_of(&ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::Invoke), 3},
        {"ControllerCompleted", slot_of(&ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::Invoke), 3},
        {"NavigationStarting", slot_of(&ICoreWebView2NavigationStartingEventHandler::Invoke), 3},
        {"NavigationCompleted", slot_of(&ICoreWebView2NavigationCompletedEventHandler::Invoke), 3},
        {"WebMessageReceived", slot_of(&ICoreWebView2WebMessageReceivedEventHandler::Invoke), 3},
        {"NewWindowRequested", slot_of(&ICoreWebView2NewWindowRequestedEventHandler::Invoke), 3},
        {"PermissionRequested", slot_of(&ICoreWebView2PermissionRequestedEventHandler::Invoke), 3},
        {"ProcessFailed", slot_of(&ICoreWebView2ProcessFailedEventHandler::Invoke), 3},
        {"AddScriptCompleted", slot_of(&ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler::Invoke), 3},
        {"ExecuteScriptCompleted", slot_of(&ICoreWebView2ExecuteScriptCompletedHandler::Invoke), 3},
        {"WindowCloseRequested", slot_of(&ICoreWebView2WindowCloseRequestedEventHandler::Invoke), 3},
        {"DocumentTitleChanged", slot_of(&ICoreWebView2DocumentTitleChangedEventHandler::Invoke), 3},
        {"ZoomFactorChanged", slot_of(&ICoreWebView2ZoomFactorChangedEventHandler::Invoke), 3},
    });
}

std::string text_of(const GUID& g) {
    char s[37];
    std::snprintf(s, sizeof s, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", static_cast<unsigned long>(g.Data1),
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return s;
}

TEST(WebView2Abi, InterfaceIds) {
    struct Case {
        const char* name;
        const GUID& iid;
        const char* expected;
    };
    const Case cases[] = {
        {"Environment", __uuidof(ICoreWebView2Environment), "b96d755e-0319-4e92-a296-23436f46a1fc"},
        {"EnvironmentOptions", __uuidof(ICoreWebView2EnvironmentOptions), "2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5"},
        {"Controller", __uuidof(ICoreWebView2Controller), "4d00c0d1-9434-4eb6-8078-8697a560334f"},
        {"Controller2", __uuidof(ICoreWebView2Controller2), "c979903e-d4ca-4228-92eb-47ee3fa96eab"},
        {"WebView", __uuidof(ICoreWebView2), "76eceacb-0462-4d94-ac83-423a6793775e"},
        {"Settings", __uuidof(ICoreWebView2Settings), "e562e4f0-d7fa-43ac-8d71-c05150499f00"},
        {"Deferral", __uuidof(ICoreWebView2Deferral), "c10e7f7b-b585-46f0-a623-8befbf3e4ee0"},
        {"NavigationStartingArgs", __uuidof(ICoreWebView2NavigationStartingEventArgs), "5b495469-e119-438a-9b18-7604f25f2e49"},
        {"NavigationCompletedArgs", __uuidof(ICoreWebView2NavigationCompletedEventArgs), "30d68b7d-20d9-4752-a9ca-ec8448fbb5c1"},
        {"WebMessageReceivedArgs", __uuidof(ICoreWebView2WebMessageReceivedEventArgs), "0f99a40c-e962-4207-9e92-e3d542eff849"},
        {"NewWindowRequestedArgs", __uuidof(ICoreWebView2NewWindowRequestedEventArgs), "34acb11c-fc37-4418-9132-f9c21d1eafb9"},
        {"PermissionRequestedArgs", __uuidof(ICoreWebView2PermissionRequestedEventArgs), "973ae2ef-ff18-4894-8fb2-3c758f046810"},
        {"ProcessFailedArgs", __uuidof(ICoreWebView2ProcessFailedEventArgs), "8155a9a4-1474-4a86-8cae-151b0fa6b8ca"},
        {"EnvironmentCompleted", __uuidof(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler), "4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d"},
        {"ControllerCompleted", __uuidof(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler), "6c4819f3-c9b7-4260-8127-c9f5bde7f68c"},
        {"NavigationStarting", __uuidof(ICoreWebView2NavigationStartingEventHandler), "9adbe429-f36d-432b-9ddc-f8881fbd76e3"},
        {"NavigationCompleted", __uuidof(ICoreWebView2NavigationCompletedEventHandler), "d33a35bf-1c49-4f98-93ab-006e0533fe1c"},
        {"WebMessageReceived", __uuidof(ICoreWebView2WebMessageReceivedEventHandler), "57213f19-00e6-49fa-8e07-898ea01ecbd2"},
        {"NewWindowRequested", __uuidof(ICoreWebView2NewWindowRequestedEventHandler), "d4c185fe-c81c-4989-97af-2d3fa7ab5651"},
        {"PermissionRequested", __uuidof(ICoreWebView2PermissionRequestedEventHandler), "15e1c6a3-c72a-4df3-91d7-d097fbec6bfd"},
        {"ProcessFailed", __uuidof(ICoreWebView2ProcessFailedEventHandler), "79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1"},
        {"AddScriptCompleted", __uuidof(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler), "b99369f3-9b11-47b5-bc6f-8e7895fcea17"},
        {"ExecuteScriptCompleted", __uuidof(ICoreWebView2ExecuteScriptCompletedHandler), "49511172-cc67-4bca-9923-137112f4c4cc"},
        {"WindowCloseRequested", __uuidof(ICoreWebView2WindowCloseRequestedEventHandler), "5c19e9e0-092f-486b-affa-ca8231913039"},
        {"DocumentTitleChanged", __uuidof(ICoreWebView2DocumentTitleChangedEventHandler), "f5f2b923-953e-4042-9f95-f3a118e1afd4"},
        {"ZoomFactorChanged", __uuidof(ICoreWebView2ZoomFactorChangedEventHandler), "b52d71d6-c4df-4543-a90c-64a3e60f38cb"},
    };
    for (const auto& c : cases) EXPECT_EQ(text_of(c.iid), c.expected) << c.name;
}

TEST(WebView2Abi, ValuesPassedByValueHaveTheirSizes) {
    EXPECT_EQ(sizeof(EventRegistrationToken), 8u);
    EXPECT_EQ(sizeof(COREWEBVIEW2_COLOR), 4u);
    EXPECT_EQ(sizeof(COREWEBVIEW2_PERMISSION_STATE), 4u);
    EXPECT_EQ(sizeof(COREWEBVIEW2_PERMISSION_KIND), 4u);
    EXPECT_EQ(sizeof(COREWEBVIEW2_PROCESS_FAILED_KIND), 4u);
}

}  // namespace
