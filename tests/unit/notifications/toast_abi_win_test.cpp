// The hand-declared toast interfaces against the published layout: every method on its vtable
// slot and every interface ID as published. A wrong order would call the wrong method on a real
// Windows and nothing under Wine would notice.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "features/notifications/winrt_toast_abi.hpp"

namespace {

using namespace mvn::notifications::winrt;

// A pointer to a virtual member holds 1 + the method's byte offset in the vtable (Itanium C++
// ABI, which mingw-w64's g++ follows).
template <class Member>
long slot_of(Member member) {
    // Mirrors the two words of a pointer to member function: the function address or vtable
    // offset, then the adjustment applied to this.
    struct {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    } raw;
    // Stops compilation if a pointer to member has any other size, rather than letting the memcpy
    // read the wrong bytes.
    static_assert(sizeof(Member) == sizeof raw);
    std::memcpy(&raw, &member, sizeof raw);
    // An even word is a plain function address, so a non-virtual method gives -1, which no
    // expected slot matches.
    if ((raw.pointer & 1) == 0) return -1;  // not virtual
    // An odd word holds 1 plus the vtable byte offset; with 8-byte pointers a word of 49 gives (49
    // - 1) / 8 = slot 6.
    return long((raw.pointer - 1) / sizeof(void*));
}

// IUnknown's three methods fill slots 0 to 2 and IInspectable's three fill 3 to 5, so each toast
// interface starts at 6; IInspectable's slots are checked through IToastNotifier, and each
// handler's Invoke is expected at 3, just past IUnknown.
TEST(ToastAbi, EveryMethodSitsOnItsPublishedSlot) {
    const struct {
        const char* method;
        // The slot the declared header gives; -1 when the member is not virtual.
        long slot;
        // The index the method must have for calls through it to reach the right method.
        long published;
    } cases[] = {
        {"IInspectable::GetIids", slot_of(&IToastNotifier::GetIids), 3},
        {"IInspectable::GetRuntimeClassName", slot_of(&IToastNotifier::GetRuntimeClassName), 4},
        {"IInspectable::GetTrustLevel", slot_of(&IToastNotifier::GetTrustLevel), 5},

        {"IToastNotificationManagerStatics::CreateToastNotifier", slot_of(&IToastNotificationManagerStatics::CreateToastNotifier), 6},
        {"IToastNotificationManagerStatics::CreateToastNotifierWithId", slot_of(&IToastNotificationManagerStatics::CreateToastNotifierWithId), 7},
        {"IToastNotificationManagerStatics::GetTemplateContent", slot_of(&IToastNotificationManagerStatics::GetTemplateContent), 8},

        {"IToastNotifier::Show", slot_of(&IToastNotifier::Show), 6},
        {"IToastNotifier::Hide", slot_of(&IToastNotifier::Hide), 7},
        {"IToastNotifier::get_Setting", slot_of(&IToastNotifier::get_Setting), 8},
        {"IToastNotifier::AddToSchedule", slot_of(&IToastNotifier::AddToSchedule), 9},
        {"IToastNotifier::RemoveFromSchedule", slot_of(&IToastNotifier::RemoveFromSchedule), 10},
        {"IToastNotifier::GetScheduledToastNotifications", slot_of(&IToastNotifier::GetScheduledToastNotifications), 11},

        {"IToastNotificationFactory::CreateToastNotification", slot_of(&IToastNotificationFactory::CreateToastNotification), 6},

        {"IToastNotification::get_Content", slot_of(&IToastNotification::get_Content), 6},
        {"IToastNotification::put_ExpirationTime", slot_of(&IToastNotification::put_ExpirationTime), 7},
        {"IToastNotification::get_ExpirationTime", slot_of(&IToastNotification::get_ExpirationTime), 8},
        {"IToastNotification::add_Dismissed", slot_of(&IToastNotification::add_Dismissed), 9},
        {"IToastNotification::remove_Dismissed", slot_of(&IToastNotification::remove_Dismissed), 10},
        {"IToastNotification::add_Activated", slot_of(&IToastNotification::add_Activated), 11},
        {"IToastNotification::remove_Activated", slot_of(&IToastNotification::remove_Activated), 12},
        {"IToastNotification::add_Failed", slot_of(&IToastNotification::add_Failed), 13},
        {"IToastNotification::remove_Failed", slot_of(&IToastNotification::remove_Failed), 14},

        {"IToastActivatedEventArgs::get_Arguments", slot_of(&IToastActivatedEventArgs::get_Arguments), 6},
        {"IToastFailedEventArgs::get_ErrorCode", slot_of(&IToastFailedEventArgs::get_ErrorCode), 6},
        {"IToastDismissedEventArgs::get_Reason", slot_of(&IToastDismissedEventArgs::get_Reason), 6},

        {"IXmlDocumentIO::LoadXml", slot_of(&IXmlDocumentIO::LoadXml), 6},
        {"IXmlDocumentIO::LoadXmlWithSettings", slot_of(&IXmlDocumentIO::LoadXmlWithSettings), 7},
        {"IXmlDocumentIO::SaveToFileAsync", slot_of(&IXmlDocumentIO::SaveToFileAsync), 8},

        {"TypedEventHandler<ToastNotification, IInspectable>::Invoke", slot_of(&IToastActivatedHandler::Invoke), 3},
        {"TypedEventHandler<ToastNotification, ToastFailedEventArgs>::Invoke", slot_of(&IToastFailedHandler::Invoke), 3},
        {"TypedEventHandler<ToastNotification, ToastDismissedEventArgs>::Invoke", slot_of(&IToastDismissedHandler::Invoke), 3},
    };
    // Every failure is named by its method, so one wrong order shows every slot it displaced.
    for (const auto& c : cases) EXPECT_EQ(c.slot, c.published) << c.method;
}

// Formats the IID as braced text with StringFromGUID2, 38 characters plus the terminator in a
// 40-wide buffer, and turns a to z into capitals so the comparison does not depend on the case the
// function writes.
std::string text_of(const IID& iid) {
    wchar_t text[40] = {};
    StringFromGUID2(iid, text, 40);
    std::string out;
    // Narrowing each wchar_t to char is enough here because a formatted GUID holds only ASCII
    // braces, dashes and hex digits.
    for (const wchar_t* c = text; *c; ++c) out += char(*c >= L'a' && *c <= L'z' ? *c - 32 : *c);
    return out;
}

// Compared as text, so a failure prints the whole differing GUID next to the expected one instead
// of a byte position.
TEST(ToastAbi, InterfaceIdsAreThePublishedOnes) {
    const struct {
        const char* name;
        const IID& iid;
        const char* published;
    } cases[] = {
        {"IToastNotificationManagerStatics", iid_toast_notification_manager_statics, "{50AC103F-D235-4598-BBEF-98FE4D1A3AD4}"},
        {"IToastNotifier", iid_toast_notifier, "{75927B93-03F3-41EC-91D3-6E5BAC1B38E7}"},
        {"IToastNotificationFactory", iid_toast_notification_factory, "{04124B20-82C6-4229-B109-FD9ED4662B53}"},
        {"IToastNotification", iid_toast_notification, "{997E2675-059E-4E60-8B06-1760917C8B80}"},
        {"IToastActivatedEventArgs", iid_toast_activated_event_args, "{E3BF92F3-C197-436F-8265-0625824F8DAC}"},
        {"IToastFailedEventArgs", iid_toast_failed_event_args, "{35176862-CFD4-44F8-AD64-F500FD896C3B}"},
        {"IToastDismissedEventArgs", iid_toast_dismissed_event_args, "{3F89D935-D9CB-4538-A0F0-FFE7659938F8}"},
        {"IXmlDocumentIO", iid_xml_document_io, "{6CD0E74E-EE65-4489-9EBF-CA43E87BA637}"},
        {"IXmlDocument", iid_xml_document, "{F7F3A506-1E87-42D6-BCFB-B8C809FA5494}"},
        {"TypedEventHandler<ToastNotification, IInspectable>", iid_toast_activated_handler, "{AB54DE2D-97D9-5528-B6AD-105AFE156530}"},
        {"TypedEventHandler<ToastNotification, ToastFailedEventArgs>", iid_toast_failed_handler, "{95E3E803-C969-5E3A-9753-EA2AD22A9A33}"},
        {"TypedEventHandler<ToastNotification, ToastDismissedEventArgs>", iid_toast_dismissed_handler, "{61C2402F-0ED0-5A18-AB69-59F4AA99A368}"},
    };
    // Each failure names the interface whose ID differs.
    for (const auto& c : cases) EXPECT_EQ(text_of(c.iid), c.published) << c.name;
}

}  // namespace
