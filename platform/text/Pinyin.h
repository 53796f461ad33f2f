// The pinyin reading of a text, as name lists sort and section it: every
// Chinese (Han) character becomes its first pinyin reading, upper case,
// without tone marks, with ü written as "v"; every other character stays as
// it is; nothing separates the pieces. "张三" gives "ZHANGSAN", "anna" stays
// "anna", "吕" gives "LV".
//
// Thread safety: any thread (each call uses its own transliterators).
#pragma once

#include <string>

namespace platform {

std::string pinyinReading(const std::string& text);

}  // namespace platform
