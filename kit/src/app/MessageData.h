#ifndef KIT_APP_MESSAGE_DATA_H
#define KIT_APP_MESSAGE_DATA_H

#include <string>
#include <vector>

#include <SupportDefs.h>

namespace kit {

/* A message's fields in the order they were added. Each item is stored as
   its bytes; strings keep their terminating zero. */
struct MessageField {
	std::string name;
	type_code type;
	bool fixedSize;
	std::vector<std::string> items;
};

struct MessageData {
	std::vector<MessageField> fields;

	MessageField* Find(const char* name);
	const MessageField* Find(const char* name) const;
};

}

#endif
