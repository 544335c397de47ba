/*
 * Hand-written ABI for the toast path: each struct inherits IInspectable or IUnknown, so its pure
 * virtual methods fill the vtable slots right after the inherited ones, in the order they are
 * declared. The IIDs and class names are the keys for activation and QueryInterface. An
 * XmlDocument is activated by name and queried for IXmlDocumentIO to load the text, then for
 * IXmlDocument. The factory turns that document into an IToastNotification, which takes the
 * handlers, and the manager statics make the notifier that shows it. Reordering, removing or
 * inserting a method moves every later slot.
 */
#pragma once
// The few WinRT interfaces a toast needs, declared by hand: mingw-w64 ships the WinRT base
// (IInspectable, HSTRING, EventRegistrationToken, RoGetActivationFactory) but not the
// Windows.UI.Notifications or Windows.Data.Xml.Dom interfaces. Every method keeps its vtable
// slot, called or not; toast_abi_win_test.cpp compares the slots and IIDs with the published
// ones. Included by Windows files only.
#include <windows.h>
#include <eventtoken.h>
#include <hstring.h>
#include <inspectable.h>

namespace mvn::notifications::winrt {

// Interfaces that are only passed through (as null) or never called: their layout does not matter.
struct IXmlLoadSettings;
// Declared only so the pointer parameters below can name them; no member of these is ever called
// through this header.
struct IStorageFile;
struct IAsyncAction;
struct IScheduledToastNotification;
struct IVectorViewScheduledToast;
struct IReferenceDateTime;
struct IToastNotifier;

// The int base keeps these enums 32 bits wide, as the interface methods that take or return them
// expect.
enum class ToastTemplateType : int { toast_text04 = 7 };
// The values get_Setting writes; every value other than enabled means the notifier will not show
// toasts.
enum class NotificationSetting : int {
    enabled = 0,
    disabled_for_application = 1,
    disabled_for_user = 2,
    disabled_by_group_policy = 3,
    disabled_by_manifest = 4,
};
// The values get_Reason writes through IToastDismissedEventArgs.
enum class ToastDismissalReason : int { user_canceled = 0, application_hidden = 1, timed_out = 2 };

// Windows.Data.Xml.Dom.IXmlDocument: only asked for, to hand the document to the toast factory.
struct IXmlDocument : IInspectable {};

// LoadXml is the first method after IInspectable's six, so it takes slot 6; the two methods after
// it are declared only to keep the layout.
struct IXmlDocumentIO : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) = 0;
    virtual HRESULT STDMETHODCALLTYPE LoadXmlWithSettings(HSTRING xml, IXmlLoadSettings* settings) = 0;
    virtual HRESULT STDMETHODCALLTYPE SaveToFileAsync(IStorageFile* file, IAsyncAction** action) = 0;
};

// Declared ahead so the handler's Invoke can name the sender before IToastNotification is defined.
struct IToastNotification;

// TypedEventHandler<ToastNotification, TArgs>: derives from IUnknown, Invoke is slot 3.
template <class Args>
struct ITypedToastHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(IToastNotification* sender, Args* args) = 0;
};

// get_ErrorCode gives the HRESULT the system reports for a toast it could not show.
struct IToastFailedEventArgs : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* value) = 0;
};

struct IToastDismissedEventArgs : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Reason(ToastDismissalReason* value) = 0;
};

// The activated handler receives its arguments as IInspectable; this is the interface that object
// can be queried for with iid_toast_activated_event_args to read the activation arguments.
struct IToastActivatedEventArgs : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Arguments(HSTRING* value) = 0;
};

using IToastActivatedHandler = ITypedToastHandler<IInspectable>;
using IToastFailedHandler = ITypedToastHandler<IToastFailedEventArgs>;
using IToastDismissedHandler = ITypedToastHandler<IToastDismissedEventArgs>;

// Each add_ fills a token that is the only way to remove that handler through the matching
// remove_; the add/remove pairs must stay in this order, since add_Activated and add_Failed are
// called by slot.
struct IToastNotification : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Content(IXmlDocument** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ExpirationTime(IReferenceDateTime* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ExpirationTime(IReferenceDateTime** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_Dismissed(IToastDismissedHandler* handler, EventRegistrationToken* cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Dismissed(EventRegistrationToken cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_Activated(IToastActivatedHandler* handler, EventRegistrationToken* cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Activated(EventRegistrationToken cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_Failed(IToastFailedHandler* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Failed(EventRegistrationToken token) = 0;
};

// The factory's one method, reached through RoGetActivationFactory with
// iid_toast_notification_factory.
struct IToastNotificationFactory : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IXmlDocument* content, IToastNotification** notification) = 0;
};

// Show is the only method the toast path calls; the five methods after it keep their slots so the
// layout stays right.
struct IToastNotifier : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Show(IToastNotification* notification) = 0;
    virtual HRESULT STDMETHODCALLTYPE Hide(IToastNotification* notification) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Setting(NotificationSetting* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddToSchedule(IScheduledToastNotification* scheduled) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveFromSchedule(IScheduledToastNotification* scheduled) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetScheduledToastNotifications(IVectorViewScheduledToast** scheduled) = 0;
};

// CreateToastNotifierWithId ties the notifier to an application user model ID; GetTemplateContent
// stays declared to keep the slot order.
struct IToastNotificationManagerStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifier** notifier) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING application_id, IToastNotifier** notifier) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTemplateContent(ToastTemplateType type, IXmlDocument** content) = 0;
};

// Interface IDs.
inline constexpr IID iid_toast_notification_manager_statics = {
    0x50AC103F, 0xD235, 0x4598, {0xBB, 0xEF, 0x98, 0xFE, 0x4D, 0x1A, 0x3A, 0xD4}};
inline constexpr IID iid_toast_notifier = {
    0x75927B93, 0x03F3, 0x41EC, {0x91, 0xD3, 0x6E, 0x5B, 0xAC, 0x1B, 0x38, 0xE7}};
inline constexpr IID iid_toast_notification_factory = {
    0x04124B20, 0x82C6, 0x4229, {0xB1, 0x09, 0xFD, 0x9E, 0xD4, 0x66, 0x2B, 0x53}};
inline constexpr IID iid_toast_notification = {
    0x997E2675, 0x059E, 0x4E60, {0x8B, 0x06, 0x17, 0x60, 0x91, 0x7C, 0x8B, 0x80}};
inline constexpr IID iid_toast_activated_event_args = {
    0xE3BF92F3, 0xC197, 0x436F, {0x82, 0x65, 0x06, 0x25, 0x82, 0x4F, 0x8D, 0xAC}};
inline constexpr IID iid_toast_failed_event_args = {
    0x35176862, 0xCFD4, 0x44F8, {0xAD, 0x64, 0xF5, 0x00, 0xFD, 0x89, 0x6C, 0x3B}};
inline constexpr IID iid_toast_dismissed_event_args = {
    0x3F89D935, 0xD9CB, 0x4538, {0xA0, 0xF0, 0xFF, 0xE7, 0x65, 0x99, 0x38, 0xF8}};
inline constexpr IID iid_xml_document_io = {
    0x6CD0E74E, 0xEE65, 0x4489, {0x9E, 0xBF, 0xCA, 0x43, 0xE8, 0x7B, 0xA6, 0x37}};
inline constexpr IID iid_xml_document = {
    0xF7F3A506, 0x1E87, 0x42D6, {0xBC, 0xFB, 0xB8, 0xC8, 0x09, 0xFA, 0x54, 0x94}};
// Every TypedEventHandler instantiation is its own interface, so each handler alias above has its
// own IID, unrelated to the event-args IIDs.
inline constexpr IID iid_toast_activated_handler = {
    0xab54de2d, 0x97d9, 0x5528, {0xb6, 0xad, 0x10, 0x5a, 0xfe, 0x15, 0x65, 0x30}};
inline constexpr IID iid_toast_failed_handler = {
    0x95e3e803, 0xc969, 0x5e3a, {0x97, 0x53, 0xea, 0x2a, 0xd2, 0x2a, 0x9a, 0x33}};
inline constexpr IID iid_toast_dismissed_handler = {
    0x61c2402f, 0x0ed0, 0x5a18, {0xab, 0x69, 0x59, 0xf4, 0xaa, 0x99, 0xa3, 0x68}};

// Runtime class names.
inline constexpr wchar_t toast_notification_manager_class[] = L"Windows.UI.Notifications.ToastNotificationManager";
// These names are turned into HSTRINGs with WindowsCreateString before they reach
// RoGetActivationFactory or RoActivateInstance.
inline constexpr wchar_t toast_notification_class[] = L"Windows.UI.Notifications.ToastNotification";
inline constexpr wchar_t xml_document_class[] = L"Windows.Data.Xml.Dom.XmlDocument";

}  // namespace mvn::notifications::winrt
