/*
 * Builds the JSON body of a method call and turns the server's answer back into VARIANTs. An
 * answer of the wrong shape ends in BadAnswer, while a value that cannot be read is left to
 * ReadVariant's own error.
 */
#include "MethodJson.h"

#include "JsonVariant.h"
#include "core/Exception.h"

namespace remote {

namespace {

[[noreturn]] void BadAnswer(const std::wstring& method, const std::wstring& why) {
  throw core::ERemoteError(L"Respuesta no válida del servidor al método " + method + L": " + why);
}

}  // namespace

std::string MethodRequestBody(const std::vector<const VARIANT*>& args) {
  rapidjson::StringBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  w.Key("args");
  w.StartArray();
  // None of the pointers may be null: each is dereferenced here.
  for (const VARIANT* arg : args) WriteVariant(w, *arg);
  w.EndArray();
  w.EndObject();
  return {buffer.GetString(), buffer.GetSize()};
}

MethodAnswer ReadMethodAnswer(const std::wstring& method, std::string answer, size_t argCount) {
  rapidjson::Document doc;
  // Parsing in situ decodes strings inside answer's own buffer, so answer must stay alive and
  // unchanged while doc is read.
  doc.ParseInsitu(answer.data());
  if (doc.HasParseError() || !doc.IsObject()) BadAnswer(method, L"no es un objeto JSON");
  auto resultMember = doc.FindMember("result");
  if (resultMember == doc.MemberEnd()) BadAnswer(method, L"falta \"result\"");
  MethodAnswer out;
  out.result = ReadVariant(resultMember->value);
  // With no arguments sent, "args" is neither required nor looked at.
  if (argCount == 0) return out;
  auto argsMember = doc.FindMember("args");
  if (argsMember == doc.MemberEnd() || !argsMember->value.IsArray() ||
      argsMember->value.Size() != argCount)
    BadAnswer(method,
              L"\"args\" no trae los " + std::to_wstring(argCount) + L" argumentos enviados");
  for (const auto& value : argsMember->value.GetArray()) out.args.push_back(ReadVariant(value));
  return out;
}

}  // namespace remote
