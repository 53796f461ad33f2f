// The answer 红石工程师 gives a private text, shared by the answering client
// (Answerer.h) and the service's own answerers (MessagingService::Options::
// answerers): the text content {"content": "收到：" + the text}.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <optional>
#include <string>

namespace testpeers {

// The answer to a received text content ({"content": ...}); none when
// `content` holds no text.
inline std::optional<std::string> AnswerToText(const std::string& content) {
  rapidjson::Document in;
  in.Parse(content.data(), content.size());
  if (in.HasParseError() || !in.IsObject()) return std::nullopt;
  auto text = in.FindMember("content");
  if (text == in.MemberEnd() || !text->value.IsString()) return std::nullopt;
  const std::string answer = "收到：" + std::string(text->value.GetString(), text->value.GetStringLength());
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> writer(out);
  writer.StartObject();
  writer.Key("content");
  writer.String(answer.data(), static_cast<rapidjson::SizeType>(answer.size()));
  writer.EndObject();
  return std::string(out.GetString(), out.GetSize());
}

}  // namespace testpeers
