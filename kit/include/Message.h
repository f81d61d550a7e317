/*
 * Declares the message type that the kit's loopers, handlers and messengers pass around: a command
 * code beside a set of named fields. Values enter through the Add calls, are read back by name and
 * index through Find, tested with Has and overwritten with Replace. The Data forms take a type
 * code, an address and a byte count, while the typed forms fix the type by their name. Delivery
 * state sits apart from the fields, in private members that the looper and messenger can reach as
 * friends.
 */
#ifndef _MESSAGE_H
#define _MESSAGE_H

#include <AppDefs.h>
#include <OS.h>
#include <SupportDefs.h>
#include <TypeConstants.h>

/* Names are enough here, even for the BPoint and BRect passed by value, because the calls are only
   declared. A file that calls AddPoint or AddRect must include Point.h or Rect.h itself. */
class BHandler;
class BLooper;
class BPoint;
class BRect;

namespace kit {
struct MessageData;
}

/* A command code ("what") and named, typed fields, each holding one value or
   several of the same type. A message owns copies of everything added to it;
   pointers returned by the Find functions stay valid until the field is
   changed or the message is destroyed. Copying a message copies every field. */
class BMessage {
public:
	uint32 what;

	BMessage();
	/* Not explicit, so a bare command code converts to a temporary message wherever a const
	   BMessage& is expected. */
	BMessage(uint32 what);
	BMessage(const BMessage& other);
	virtual ~BMessage();

	BMessage& operator=(const BMessage& other);

	/* Enumerates the fields whose type matches (B_ANY_TYPE: all of them). */
	status_t GetInfo(type_code typeRequested, int32 index, char** nameFound, type_code* typeFound,
		int32* countFound = NULL) const;
	/* Differs from the form above only in the constness of nameFound. Both are needed because a
	   char** does not convert to a const char** or back. */
	status_t GetInfo(type_code typeRequested, int32 index, const char** nameFound,
		type_code* typeFound, int32* countFound = NULL) const;
	status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = NULL) const;
	/* The type of the third argument chooses between this form and the one above: leaving it out
	   picks the count form, and a literal NULL fits both and does not compile. */
	status_t GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const;
	int32 CountNames(type_code type) const;
	bool IsEmpty() const;
	status_t MakeEmpty();
	bool HasSameData(const BMessage& other, bool ignoreFieldOrder = true, bool deep = false) const;
	void PrintToStream() const;

	status_t RemoveName(const char* name);
	status_t RemoveData(const char* name, int32 index = 0);

	BHandler* ReturnAddress() const;
	bool WasDelivered() const;
	bool IsSourceWaiting() const;

	/* The void pointer carries neither type nor length, so the caller must give both correctly. */
	status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
		bool isFixedSize = true, int32 count = 1);
	status_t AddBool(const char* name, bool value);
	/* The call, not the argument, decides the width of an integer. A larger value is narrowed
	   before the message sees it: 300 passed to AddInt8 arrives as 44. */
	status_t AddInt8(const char* name, int8 value);
	status_t AddUInt8(const char* name, uint8 value);
	status_t AddInt16(const char* name, int16 value);
	status_t AddUInt16(const char* name, uint16 value);
	status_t AddInt32(const char* name, int32 value);
	status_t AddUInt32(const char* name, uint32 value);
	status_t AddInt64(const char* name, int64 value);
	status_t AddUInt64(const char* name, uint64 value);
	status_t AddFloat(const char* name, float value);
	status_t AddDouble(const char* name, double value);
	status_t AddString(const char* name, const char* string);
	/* Without a length only the address can be stored. What it points to stays the caller's and
	   must outlive its use by the receiver. */
	status_t AddPointer(const char* name, const void* pointer);
	status_t AddPoint(const char* name, BPoint point);
	status_t AddRect(const char* name, BRect rect);
	status_t AddMessage(const char* name, const BMessage* message);

	status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const;
	status_t FindData(
		const char* name, type_code type, int32 index, const void** data, ssize_t* numBytes) const;
	status_t FindBool(const char* name, bool* value) const;
	status_t FindBool(const char* name, int32 index, bool* value) const;
	status_t FindInt8(const char* name, int8* value) const;
	status_t FindInt8(const char* name, int32 index, int8* value) const;
	status_t FindUInt8(const char* name, uint8* value) const;
	status_t FindUInt8(const char* name, int32 index, uint8* value) const;
	status_t FindInt16(const char* name, int16* value) const;
	status_t FindInt16(const char* name, int32 index, int16* value) const;
	status_t FindUInt16(const char* name, uint16* value) const;
	status_t FindUInt16(const char* name, int32 index, uint16* value) const;
	status_t FindInt32(const char* name, int32* value) const;
	status_t FindInt32(const char* name, int32 index, int32* value) const;
	status_t FindUInt32(const char* name, uint32* value) const;
	status_t FindUInt32(const char* name, int32 index, uint32* value) const;
	status_t FindInt64(const char* name, int64* value) const;
	status_t FindInt64(const char* name, int32 index, int64* value) const;
	status_t FindUInt64(const char* name, uint64* value) const;
	status_t FindUInt64(const char* name, int32 index, uint64* value) const;
	status_t FindFloat(const char* name, float* value) const;
	status_t FindFloat(const char* name, int32 index, float* value) const;
	status_t FindDouble(const char* name, double* value) const;
	status_t FindDouble(const char* name, int32 index, double* value) const;
	/* Like FindData, this hands out a pointer and not a copy of the characters, so the text must
	   be copied if it is to outlast the field. The numeric forms fill the caller's own variable. */
	status_t FindString(const char* name, const char** string) const;
	status_t FindString(const char* name, int32 index, const char** string) const;
	/* AddPointer accepts a const pointer but this returns a plain one, so the reader must remember
	   whether the object may be written. */
	status_t FindPointer(const char* name, void** pointer) const;
	status_t FindPointer(const char* name, int32 index, void** pointer) const;
	status_t FindPoint(const char* name, BPoint* point) const;
	status_t FindPoint(const char* name, int32 index, BPoint* point) const;
	status_t FindRect(const char* name, BRect* rect) const;
	status_t FindRect(const char* name, int32 index, BRect* rect) const;
	status_t FindMessage(const char* name, BMessage* message) const;
	status_t FindMessage(const char* name, int32 index, BMessage* message) const;

	/* Types without a Has call of their own, such as double, point or rect, are tested here by
	   type code. */
	bool HasData(const char* name, type_code type, int32 index = 0) const;
	bool HasBool(const char* name, int32 index = 0) const;
	bool HasInt8(const char* name, int32 index = 0) const;
	bool HasInt32(const char* name, int32 index = 0) const;
	bool HasInt64(const char* name, int32 index = 0) const;
	bool HasFloat(const char* name, int32 index = 0) const;
	bool HasString(const char* name, int32 index = 0) const;
	bool HasPointer(const char* name, int32 index = 0) const;

	/* The typed Replace calls below take no index; a caller that has to say which of several
	   values to replace uses this one. */
	status_t ReplaceData(
		const char* name, type_code type, int32 index, const void* data, ssize_t numBytes);
	status_t ReplaceBool(const char* name, bool value);
	status_t ReplaceInt32(const char* name, int32 value);
	status_t ReplaceInt64(const char* name, int64 value);
	status_t ReplaceFloat(const char* name, float value);
	status_t ReplaceString(const char* name, const char* string);
	status_t ReplacePointer(const char* name, const void* pointer);

private:
	friend class BLooper;
	friend class BMessenger;

	status_t _Find(
		const char* name, type_code type, int32 index, const void** data, ssize_t* numBytes) const;

	/* A memberwise copy would leave two messages sharing this pointer, so the class declares its
	   own copy constructor and assignment. */
	kit::MessageData* fData;
	BHandler* fReplyTo;
	bool fDelivered;
};

#endif
