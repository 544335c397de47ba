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
    // Laid out as the two words the member pointer occupies, ptr first and adj second, so a byte
    // copy lands each half of the member pointer in its matching field.
    struct Representation {
        // For a virtual member this word carries the odd encoded vtable offset; for a non-virtual
        // member it would hold a plain function address, which is even for aligned code.
        std::uintptr_t ptr;
        // The byte adjustment applied to the object pointer before the call; it is zero when the
        // member belongs to the first base of a single-inheritance chain, as the COM interfaces
        // here do.
        std::ptrdiff_t adj;
    };
    // If a target represented member-function pointers with another size, the copy below would
    // read past the member pointer or leave fields unset, so the build stops here instead of
    // producing meaningless slot numbers.
    static_assert(sizeof(Member) == sizeof(Representation));
    // Left uninitialised because the memcpy below overwrites all of its bytes; the static_assert
    // guarantees the copy covers the whole struct.
    Representation r;
    // A member pointer cannot be cast to an integer or to this struct, so its bytes are copied
    // instead; copying through memcpy also avoids reading one type through a pointer to another.
    std::memcpy(&r, &member, sizeof r);
    // An even ptr is a plain function address, which a declaration that dropped virtual would
    // produce, and a nonzero adj means the member sits in a non-primary base. Both return -1,
    // which never equals any expected slot in these tables (all are 1 or more), so the comparison
    // fails and the row's label names the method.
    if ((r.ptr & 1) == 0 || r.adj != 0) return -1;  // not a virtual member of the primary base
    // Worked example on 64-bit: Release at slot 2 sits at byte offset 16, so ptr is 17 and (17 -
    // 1) / 8 gives 2. On 32-bit, ptr is 9 and (9 - 1) / 4 also gives 2, so the same typed-in
    // numbers serve both pointer sizes.
    return static_cast<long>((r.ptr - 1) / sizeof(void*));
}

// One row of a slot table: method is only a label printed on failure, slot is what slot_of
// measured from the declaration, and expected is the number typed in by hand from the interface
// definition.
struct SlotCase {
    const char* method;
    long slot;
    long expected;
};

// Takes a braced list so each test body reads as a flat table; every slot_of call runs while the
// list is built, before the first comparison is made.
void expect_slots(std::initializer_list<SlotCase> cases) {
    // EXPECT_EQ rather than ASSERT_EQ keeps going after a mismatch, so one misplaced declaration
    // reports every shifted slot in the same run. The streamed label tells which row failed, since
    // all rows share this one comparison line.
    for (const auto& c : cases) EXPECT_EQ(c.slot, c.expected) << c.method;
}

// Checks the decoder itself on IUnknown, whose first three slots COM fixes as QueryInterface,
// AddRef and Release. If these two rows pass, failures in the later tests point at the WebView2
// declarations rather than at slot_of.
TEST(WebView2Abi, MemberPointersGiveVtableSlots) {
    // Only AddRef and Release are measured; QueryInterface at slot 0 is covered indirectly, since
    // AddRef landing on 1 means exactly one slot precedes it.
    expect_slots({
        {"IUnknown::AddRef", slot_of(&IUnknown::AddRef), 1},
        {"IUnknown::Release", slot_of(&IUnknown::Release), 2},
    });
}

// Every interface here starts its own methods at slot 3, because slots 0 to 2 hold the IUnknown
// methods. Controller2 continues at 26, one past Controller's last slot 25, so those rows pass
// only if Controller2's declaration extends Controller with nothing inserted between them.
TEST(WebView2Abi, EnvironmentAndControllerSlots) {
    using E = ICoreWebView2Environment;
    using C = ICoreWebView2Controller;
    using O = ICoreWebView2EnvironmentOptions;
    // The labels ending in an ellipsis are shortened only for the failure message; the member
    // pointers beside them still name the full methods being measured.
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

// The base WebView interface fills slots 3 through 60, 58 methods in a fixed order. Swapping any
// two adjacent declarations, for example an add_ and its matching remove_, makes both rows fail,
// because each row measures its member's own offset.
TEST(WebView2Abi, WebViewSlots) {
    using W = ICoreWebView2;
    // Labels carry no interface prefix, because every row in this table measures a member of the
    // same type W.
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

// Each numbered version appends to the one before, so every slot is absolute.
TEST(WebView2Abi, NumberedWebViewSlots) {
    // Because slot_of measures from the start of the whole vtable, a missing or extra method
    // anywhere in ICoreWebView2 or an earlier numbered version shifts every later row here as
    // well. For instance, WebView_3 begins at 68 only if WebView_2 contributes exactly seven
    // slots, 61 through 67, on top of the base interface's last slot 60.
    expect_slots({
        {"WebView_2::add_WebResourceResponseReceived", slot_of(&ICoreWebView2_2::add_WebResourceResponseReceived), 61},
        {"WebView_2::remove_WebResourceResponseReceived", slot_of(&ICoreWebView2_2::remove_WebResourceResponseReceived), 62},
        {"WebView_2::NavigateWithWebResourceRequest", slot_of(&ICoreWebView2_2::NavigateWithWebResourceRequest), 63},
        {"WebView_2::add_DOMContentLoaded", slot_of(&ICoreWebView2_2::add_DOMContentLoaded), 64},
        {"WebView_2::remove_DOMContentLoaded", slot_of(&ICoreWebView2_2::remove_DOMContentLoaded), 65},
        {"WebView_2::get_CookieManager", slot_of(&ICoreWebView2_2::get_CookieManager), 66},
        {"WebView_2::get_Environment", slot_of(&ICoreWebView2_2::get_Environment), 67},
        {"WebView_3::TrySuspend", slot_of(&ICoreWebView2_3::TrySuspend), 68},
        {"WebView_3::Resume", slot_of(&ICoreWebView2_3::Resume), 69},
        {"WebView_3::get_IsSuspended", slot_of(&ICoreWebView2_3::get_IsSuspended), 70},
        {"WebView_3::SetVirtualHostNameToFolderMapping", slot_of(&ICoreWebView2_3::SetVirtualHostNameToFolderMapping), 71},
        {"WebView_3::ClearVirtualHostNameToFolderMapping", slot_of(&ICoreWebView2_3::ClearVirtualHostNameToFolderMapping), 72},
        {"WebView_4::add_FrameCreated", slot_of(&ICoreWebView2_4::add_FrameCreated), 73},
        {"WebView_4::remove_FrameCreated", slot_of(&ICoreWebView2_4::remove_FrameCreated), 74},
        {"WebView_4::add_DownloadStarting", slot_of(&ICoreWebView2_4::add_DownloadStarting), 75},
        {"WebView_4::remove_DownloadStarting", slot_of(&ICoreWebView2_4::remove_DownloadStarting), 76},
        {"WebView_5::add_ClientCertificateRequested", slot_of(&ICoreWebView2_5::add_ClientCertificateRequested), 77},
        {"WebView_5::remove_ClientCertificateRequested", slot_of(&ICoreWebView2_5::remove_ClientCertificateRequested), 78},
        {"WebView_6::OpenTaskManagerWindow", slot_of(&ICoreWebView2_6::OpenTaskManagerWindow), 79},
        {"WebView_7::PrintToPdf", slot_of(&ICoreWebView2_7::PrintToPdf), 80},
        {"WebView_8::add_IsMutedChanged", slot_of(&ICoreWebView2_8::add_IsMutedChanged), 81},
        {"WebView_8::remove_IsMutedChanged", slot_of(&ICoreWebView2_8::remove_IsMutedChanged), 82},
        {"WebView_8::get_IsMuted", slot_of(&ICoreWebView2_8::get_IsMuted), 83},
        {"WebView_8::put_IsMuted", slot_of(&ICoreWebView2_8::put_IsMuted), 84},
        {"WebView_8::add_IsDocumentPlayingAudioChanged", slot_of(&ICoreWebView2_8::add_IsDocumentPlayingAudioChanged), 85},
        {"WebView_8::remove_IsDocumentPlayingAudioChanged", slot_of(&ICoreWebView2_8::remove_IsDocumentPlayingAudioChanged), 86},
        {"WebView_8::get_IsDocumentPlayingAudio", slot_of(&ICoreWebView2_8::get_IsDocumentPlayingAudio), 87},
        {"WebView_9::add_IsDefaultDownloadDialogOpenChanged", slot_of(&ICoreWebView2_9::add_IsDefaultDownloadDialogOpenChanged), 88},
        {"WebView_9::remove_IsDefaultDownloadDialogOpenChanged", slot_of(&ICoreWebView2_9::remove_IsDefaultDownloadDialogOpenChanged), 89},
        {"WebView_9::get_IsDefaultDownloadDialogOpen", slot_of(&ICoreWebView2_9::get_IsDefaultDownloadDialogOpen), 90},
        {"WebView_9::OpenDefaultDownloadDialog", slot_of(&ICoreWebView2_9::OpenDefaultDownloadDialog), 91},
        {"WebView_9::CloseDefaultDownloadDialog", slot_of(&ICoreWebView2_9::CloseDefaultDownloadDialog), 92},
        {"WebView_9::get_DefaultDownloadDialogCornerAlignment", slot_of(&ICoreWebView2_9::get_DefaultDownloadDialogCornerAlignment), 93},
        {"WebView_9::put_DefaultDownloadDialogCornerAlignment", slot_of(&ICoreWebView2_9::put_DefaultDownloadDialogCornerAlignment), 94},
        {"WebView_9::get_DefaultDownloadDialogMargin", slot_of(&ICoreWebView2_9::get_DefaultDownloadDialogMargin), 95},
        {"WebView_9::put_DefaultDownloadDialogMargin", slot_of(&ICoreWebView2_9::put_DefaultDownloadDialogMargin), 96},
        {"WebView_10::add_BasicAuthenticationRequested", slot_of(&ICoreWebView2_10::add_BasicAuthenticationRequested), 97},
        {"WebView_10::remove_BasicAuthenticationRequested", slot_of(&ICoreWebView2_10::remove_BasicAuthenticationRequested), 98},
        {"WebView_11::CallDevToolsProtocolMethodForSession", slot_of(&ICoreWebView2_11::CallDevToolsProtocolMethodForSession), 99},
        {"WebView_11::add_ContextMenuRequested", slot_of(&ICoreWebView2_11::add_ContextMenuRequested), 100},
        {"WebView_11::remove_ContextMenuRequested", slot_of(&ICoreWebView2_11::remove_ContextMenuRequested), 101},
        {"WebView_12::add_StatusBarTextChanged", slot_of(&ICoreWebView2_12::add_StatusBarTextChanged), 102},
        {"WebView_12::remove_StatusBarTextChanged", slot_of(&ICoreWebView2_12::remove_StatusBarTextChanged), 103},
        {"WebView_12::get_StatusBarText", slot_of(&ICoreWebView2_12::get_StatusBarText), 104},
        {"WebView_13::get_Profile", slot_of(&ICoreWebView2_13::get_Profile), 105},
        {"WebView_14::add_ServerCertificateErrorDetected", slot_of(&ICoreWebView2_14::add_ServerCertificateErrorDetected), 106},
        {"WebView_14::remove_ServerCertificateErrorDetected", slot_of(&ICoreWebView2_14::remove_ServerCertificateErrorDetected), 107},
        {"WebView_14::ClearServerCertificateErrorActions", slot_of(&ICoreWebView2_14::ClearServerCertificateErrorActions), 108},
        {"WebView_15::add_FaviconChanged", slot_of(&ICoreWebView2_15::add_FaviconChanged), 109},
        {"WebView_15::remove_FaviconChanged", slot_of(&ICoreWebView2_15::remove_FaviconChanged), 110},
        {"WebView_15::get_FaviconUri", slot_of(&ICoreWebView2_15::get_FaviconUri), 111},
        {"WebView_15::GetFavicon", slot_of(&ICoreWebView2_15::GetFavicon), 112},
        {"WebView_16::Print", slot_of(&ICoreWebView2_16::Print), 113},
        {"WebView_16::ShowPrintUI", slot_of(&ICoreWebView2_16::ShowPrintUI), 114},
        {"WebView_16::PrintToPdfStream", slot_of(&ICoreWebView2_16::PrintToPdfStream), 115},
        {"WebView_17::PostSharedBufferToScript", slot_of(&ICoreWebView2_17::PostSharedBufferToScript), 116},
        {"WebView_18::add_LaunchingExternalUriScheme", slot_of(&ICoreWebView2_18::add_LaunchingExternalUriScheme), 117},
        {"WebView_18::remove_LaunchingExternalUriScheme", slot_of(&ICoreWebView2_18::remove_LaunchingExternalUriScheme), 118},
        {"WebView_19::get_MemoryUsageTargetLevel", slot_of(&ICoreWebView2_19::get_MemoryUsageTargetLevel), 119},
        {"WebView_19::put_MemoryUsageTargetLevel", slot_of(&ICoreWebView2_19::put_MemoryUsageTargetLevel), 120},
    });
}

// The download event args, the download operation and the four handlers each restart at slot 3.
// Each is therefore measured as its own table directly after the IUnknown slots, not as an
// extension of another interface's table.
TEST(WebView2Abi, DownloadSlots) {
    using A = ICoreWebView2DownloadStartingEventArgs;
    using D = ICoreWebView2DownloadOperation;
    // The operation interface spans slots 3 through 21. Its three add/remove event pairs take the
    // first six slots, 3 to 8, ahead of the getters and the Cancel, Pause and Resume calls.
    expect_slots({
        {"DownloadStartingArgs::get_DownloadOperation", slot_of(&A::get_DownloadOperation), 3},
        {"DownloadStartingArgs::get_Cancel", slot_of(&A::get_Cancel), 4},
        {"DownloadStartingArgs::put_Cancel", slot_of(&A::put_Cancel), 5},
        {"DownloadStartingArgs::get_ResultFilePath", slot_of(&A::get_ResultFilePath), 6},
        {"DownloadStartingArgs::put_ResultFilePath", slot_of(&A::put_ResultFilePath), 7},
        {"DownloadStartingArgs::get_Handled", slot_of(&A::get_Handled), 8},
        {"DownloadStartingArgs::put_Handled", slot_of(&A::put_Handled), 9},
        {"DownloadStartingArgs::GetDeferral", slot_of(&A::GetDeferral), 10},
        {"DownloadOperation::add_BytesReceivedChanged", slot_of(&D::add_BytesReceivedChanged), 3},
        {"DownloadOperation::remove_BytesReceivedChanged", slot_of(&D::remove_BytesReceivedChanged), 4},
        {"DownloadOperation::add_EstimatedEndTimeChanged", slot_of(&D::add_EstimatedEndTimeChanged), 5},
        {"DownloadOperation::remove_EstimatedEndTimeChanged", slot_of(&D::remove_EstimatedEndTimeChanged), 6},
        {"DownloadOperation::add_StateChanged", slot_of(&D::add_StateChanged), 7},
        {"DownloadOperation::remove_StateChanged", slot_of(&D::remove_StateChanged), 8},
        {"DownloadOperation::get_Uri", slot_of(&D::get_Uri), 9},
        {"DownloadOperation::get_ContentDisposition", slot_of(&D::get_ContentDisposition), 10},
        {"DownloadOperation::get_MimeType", slot_of(&D::get_MimeType), 11},
        {"DownloadOperation::get_TotalBytesToReceive", slot_of(&D::get_TotalBytesToReceive), 12},
        {"DownloadOperation::get_BytesReceived", slot_of(&D::get_BytesReceived), 13},
        {"DownloadOperation::get_EstimatedEndTime", slot_of(&D::get_EstimatedEndTime), 14},
        {"DownloadOperation::get_ResultFilePath", slot_of(&D::get_ResultFilePath), 15},
        {"DownloadOperation::get_State", slot_of(&D::get_State), 16},
        {"DownloadOperation::get_InterruptReason", slot_of(&D::get_InterruptReason), 17},
        {"DownloadOperation::Cancel", slot_of(&D::Cancel), 18},
        {"DownloadOperation::Pause", slot_of(&D::Pause), 19},
        {"DownloadOperation::Resume", slot_of(&D::Resume), 20},
        {"DownloadOperation::get_CanResume", slot_of(&D::get_CanResume), 21},
        {"DownloadStarting::Invoke", slot_of(&ICoreWebView2DownloadStartingEventHandler::Invoke), 3},
        {"StateChanged::Invoke", slot_of(&ICoreWebView2StateChangedEventHandler::Invoke), 3},
        {"BytesReceivedChanged::Invoke", slot_of(&ICoreWebView2BytesReceivedChangedEventHandler::Invoke), 3},
        {"EstimatedEndTimeChanged::Invoke", slot_of(&ICoreWebView2EstimatedEndTimeChangedEventHandler::Invoke), 3},
    });
}

// The base settings interface takes slots 3 through 20 as nine get/put pairs. KeysAndFullScreen
// depends on this range ending at 20, since the later settings interfaces it checks continue at
// 21.
TEST(WebView2Abi, SettingsSlots) {
    using S = ICoreWebView2Settings;
    // In every pair the getter takes the odd slot and the setter the following even one, so a
    // single transposed pair shows up as two adjacent failures.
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

// Event-argument interfaces are separate tables, so each restarts at 3. In the NewWindowRequested
// rows, put_NewWindow and put_Handled come before their getters; the expected numbers follow that
// declared order, not a get-then-put pattern.
TEST(WebView2Abi, EventArgsSlots) {
    using NS = ICoreWebView2NavigationStartingEventArgs;
    using NC = ICoreWebView2NavigationCompletedEventArgs;
    using WM = ICoreWebView2WebMessageReceivedEventArgs;
    using NW = ICoreWebView2NewWindowRequestedEventArgs;
    using PR = ICoreWebView2PermissionRequestedEventArgs;
    // ProcessFailed, ContentLoading and Deferral are written with their full type names instead of
    // an alias, since each contributes at most two rows.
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
        {"ContentLoading::get_IsErrorPage", slot_of(&ICoreWebView2ContentLoadingEventArgs::get_IsErrorPage), 3},
        {"ContentLoading::get_NavigationId", slot_of(&ICoreWebView2ContentLoadingEventArgs::get_NavigationId), 4},
        {"Deferral::Complete", slot_of(&ICoreWebView2Deferral::Complete), 3},
    });
}

// Each completion or event handler declares a single method, Invoke, so every row expects 3. A
// handler declared with an extra method before Invoke, or with Invoke not virtual, fails here, the
// second case through the -1 that slot_of returns.
TEST(WebView2Abi, HandlerInvokeIsSlotThree) {
    // Labels omit the Invoke suffix because every row measures the same method name on a different
    // handler type.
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
        {"ContentLoading", slot_of(&ICoreWebView2ContentLoadingEventHandler::Invoke), 3},
    });
}

// Formats a GUID as the usual 8-4-4-4-12 hexadecimal text. The %x conversions produce lowercase
// digits, so the expected strings in the tables have to be written in lowercase too.
std::string text_of(const GUID& g) {
    // Holds 36 formatted characters (32 hex digits and four hyphens) plus the terminating NUL.
    // Passing sizeof s to snprintf makes it truncate rather than overflow if a field were ever
    // wider.
    char s[37];
    // Data1 is cast to unsigned long so that %08lx receives exactly the type it expects. Data2,
    // Data3 and each Data4 byte are promoted for the narrower conversions, and zero padding keeps
    // every field at a fixed width, so leading zeros are not lost.
    std::snprintf(s, sizeof s, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", static_cast<unsigned long>(g.Data1),
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    // Returns a std::string, so EXPECT_EQ compares text contents rather than pointers, and a
    // failure prints both IDs in readable form.
    return s;
}

// Compares each declared interface ID with the text typed in from the interface definitions. A
// wrong ID still compiles and links, so a comparison like this is what catches it.
TEST(WebView2Abi, InterfaceIds) {
    // name labels a failure, iid is the GUID that __uuidof gives for the declared type, and
    // expected is the hand-typed text.
    struct Case {
        const char* name;
        const GUID& iid;
        const char* expected;
    };
    // Order in the table does not matter: each row is checked on its own and labelled by its name.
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
        {"ContentLoadingArgs", __uuidof(ICoreWebView2ContentLoadingEventArgs), "0c8a1275-9b6b-4901-87ad-70df25bafa6e"},
        {"ContentLoading", __uuidof(ICoreWebView2ContentLoadingEventHandler), "364471e7-f2be-4910-bdba-d72077d51c4b"},
        {"WebView_2", __uuidof(ICoreWebView2_2), "9e8f0cf8-e670-4b5e-b2bc-73e061e3184c"},
        {"WebView_3", __uuidof(ICoreWebView2_3), "a0d6df20-3b92-416d-aa0c-437a9c727857"},
        {"WebView_4", __uuidof(ICoreWebView2_4), "20d02d59-6df2-42dc-bd06-f98a694b1302"},
        {"WebView_5", __uuidof(ICoreWebView2_5), "bedb11b8-d63c-11eb-b8bc-0242ac130003"},
        {"WebView_6", __uuidof(ICoreWebView2_6), "499aadac-d92c-4589-8a75-111bfc167795"},
        {"WebView_7", __uuidof(ICoreWebView2_7), "79c24d83-09a3-45ae-9418-487f32a58740"},
        {"WebView_8", __uuidof(ICoreWebView2_8), "e9632730-6e1e-43ab-b7b8-7b2c9e62e094"},
        {"WebView_9", __uuidof(ICoreWebView2_9), "4d7b2eab-9fdc-468d-b998-a9260b5ed651"},
        {"WebView_10", __uuidof(ICoreWebView2_10), "b1690564-6f5a-4983-8e48-31d1143fecdb"},
        {"WebView_11", __uuidof(ICoreWebView2_11), "0be78e56-c193-4051-b943-23b460c08bdb"},
        {"WebView_12", __uuidof(ICoreWebView2_12), "35d69927-bcfa-4566-9349-6b3e0d154cac"},
        {"WebView_13", __uuidof(ICoreWebView2_13), "f75f09a8-667e-4983-88d6-c8773f315e84"},
        {"WebView_14", __uuidof(ICoreWebView2_14), "6daa4f10-4a90-4753-8898-77c5df534165"},
        {"WebView_15", __uuidof(ICoreWebView2_15), "517b2d1d-7dae-4a66-a4f4-10352ffb9518"},
        {"WebView_16", __uuidof(ICoreWebView2_16), "0eb34dc9-9f91-41e1-8639-95cd5943906b"},
        {"WebView_17", __uuidof(ICoreWebView2_17), "702e75d4-fd44-434d-9d70-1a68a6b1192a"},
        {"WebView_18", __uuidof(ICoreWebView2_18), "7a626017-28be-49b2-b865-3ba2b3522d90"},
        {"WebView_19", __uuidof(ICoreWebView2_19), "6921f954-79b0-437f-a997-c85811897c68"},
        {"DownloadStartingArgs", __uuidof(ICoreWebView2DownloadStartingEventArgs), "e99bbe21-43e9-4544-a732-282764eafa60"},
        {"DownloadOperation", __uuidof(ICoreWebView2DownloadOperation), "3d6b6cf2-afe1-44c7-a995-c65117714336"},
        {"DownloadStarting", __uuidof(ICoreWebView2DownloadStartingEventHandler), "efedc989-c396-41ca-83f7-07f845a55724"},
        {"StateChanged", __uuidof(ICoreWebView2StateChangedEventHandler), "81336594-7ede-4ba9-bf71-acf0a95b58dd"},
        {"BytesReceivedChanged", __uuidof(ICoreWebView2BytesReceivedChangedEventHandler), "828e8ab6-d94c-4264-9cef-5217170d6251"},
        {"EstimatedEndTimeChanged", __uuidof(ICoreWebView2EstimatedEndTimeChangedEventHandler), "28f0d425-93fe-4e63-9f8d-2aeec6d3ba1e"},
    };
    // text_of(c.iid) yields a std::string and c.expected is a C string, so EXPECT_EQ compares
    // characters. The streamed name tells which interface failed, and EXPECT_EQ lets the loop
    // check every remaining row.
    for (const auto& c : cases) EXPECT_EQ(text_of(c.iid), c.expected) << c.name;
}

// Checks the accelerator-key and full-screen pieces together with the later settings interfaces in
// one test: their slots, their interface IDs and the sizes of the two key types.
TEST(WebView2Abi, KeysAndFullScreen) {
    using K = ICoreWebView2AcceleratorKeyPressedEventArgs;
    using S3 = ICoreWebView2Settings3;
    // The UserAgent rows are labelled Settings2 but measured through S3. Since slots are absolute,
    // this confirms that Settings3 carries Settings2's methods at 21 and 22, right after the base
    // settings' slot 20, and adds its own pair at 23 and 24.
    expect_slots({
        {"AcceleratorKeyPressed::get_KeyEventKind", slot_of(&K::get_KeyEventKind), 3},
        {"AcceleratorKeyPressed::get_VirtualKey", slot_of(&K::get_VirtualKey), 4},
        {"AcceleratorKeyPressed::get_KeyEventLParam", slot_of(&K::get_KeyEventLParam), 5},
        {"AcceleratorKeyPressed::get_PhysicalKeyStatus", slot_of(&K::get_PhysicalKeyStatus), 6},
        {"AcceleratorKeyPressed::get_Handled", slot_of(&K::get_Handled), 7},
        {"AcceleratorKeyPressed::put_Handled", slot_of(&K::put_Handled), 8},
        {"AcceleratorKeyPressedHandler", slot_of(&ICoreWebView2AcceleratorKeyPressedEventHandler::Invoke), 3},
        {"ContainsFullScreenElementChangedHandler",
         slot_of(&ICoreWebView2ContainsFullScreenElementChangedEventHandler::Invoke), 3},
        {"Settings2::get_UserAgent", slot_of(&S3::get_UserAgent), 21},
        {"Settings2::put_UserAgent", slot_of(&S3::put_UserAgent), 22},
        {"Settings3::get_AreBrowserAcceleratorKeysEnabled", slot_of(&S3::get_AreBrowserAcceleratorKeysEnabled), 23},
        {"Settings3::put_AreBrowserAcceleratorKeysEnabled", slot_of(&S3::put_AreBrowserAcceleratorKeysEnabled), 24},
    });
    // The IDs for the five interfaces introduced in this test are checked one by one, using the
    // same text_of formatting as InterfaceIds.
    EXPECT_EQ(text_of(__uuidof(ICoreWebView2AcceleratorKeyPressedEventArgs)), "9f760f8a-fb79-42be-9990-7b56900fa9c7");
    EXPECT_EQ(text_of(__uuidof(ICoreWebView2AcceleratorKeyPressedEventHandler)), "b29c7e28-fa79-41a8-8e44-65811c76dcb2");
    EXPECT_EQ(text_of(__uuidof(ICoreWebView2ContainsFullScreenElementChangedEventHandler)),
              "e45d98b1-afef-45be-8baf-6c7728867f73");
    EXPECT_EQ(text_of(__uuidof(ICoreWebView2Settings2)), "ee9a0f68-f46c-4e32-ac23-ef8cac224d2a");
    EXPECT_EQ(text_of(__uuidof(ICoreWebView2Settings3)), "fdb5ab74-af33-4854-84f0-0a631deb5eba");
    // The key-event kind is an enum and must occupy 4 bytes, the same size required of the other
    // enums checked in the next test.
    EXPECT_EQ(sizeof(COREWEBVIEW2_KEY_EVENT_KIND), 4u);
    // The physical key status is a struct, so its total byte size, padding included, has to match
    // the layout the engine uses; a missing or resized field usually changes this number.
    EXPECT_EQ(sizeof(COREWEBVIEW2_PHYSICAL_KEY_STATUS), 24u);
}

// Types that cross the vtable boundary as values or fill-in targets need their exact sizes,
// because the engine and these declarations share nothing but bytes. An enum that grew past 4
// bytes, or a struct with extra padding, would misplace the data on either side of the call.
TEST(WebView2Abi, ValuesPassedByValueHaveTheirSizes) {
    // Expected at 8 bytes on both 32-bit and 64-bit builds, unlike the pointer-sized values that
    // slot_of divides by sizeof(void*).
    EXPECT_EQ(sizeof(EventRegistrationToken), 8u);
    // Expected at 4 bytes, so the whole color fits in one 32-bit value.
    EXPECT_EQ(sizeof(COREWEBVIEW2_COLOR), 4u);
    // The enum types from here on are each expected at 4 bytes; an enum whose underlying type were
    // widened in the header would fail at its own row.
    EXPECT_EQ(sizeof(COREWEBVIEW2_PERMISSION_STATE), 4u);
    EXPECT_EQ(sizeof(COREWEBVIEW2_PERMISSION_KIND), 4u);
    EXPECT_EQ(sizeof(COREWEBVIEW2_PROCESS_FAILED_KIND), 4u);
    EXPECT_EQ(sizeof(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL), 4u);
    EXPECT_EQ(sizeof(COREWEBVIEW2_DOWNLOAD_STATE), 4u);
    EXPECT_EQ(sizeof(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON), 4u);
    EXPECT_EQ(sizeof(COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT), 4u);
    // POINT is the Windows structure of two LONG coordinates, so 8 bytes confirms that the header
    // sees the platform's definition with 32-bit members.
    EXPECT_EQ(sizeof(POINT), 8u);
}

}  // namespace
