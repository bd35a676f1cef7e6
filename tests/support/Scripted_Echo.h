#pragma once
// The Echo_Client double: answers each request as the test scripted it, in
// virtual time, and records every request; host names come from its own
// table, never from the system's resolver.

#include "common/Clock.h"
#include "configurator/update_wizard/Echo_Client.h"

#include <QMap>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <vector>

struct TScripted_Reply {
  enum class TKind { Answer, Silence, Fail };
  TKind Kind = TKind::Silence;
  std::int64_t Delay_Ms = 0;  // Answer: after this long
  QByteArray Data;            // Answer: what the reply carries
  TEcho_Error Error;          // Fail: what the request fails with

  static TScripted_Reply Answer(std::int64_t Delay_Ms = 0,
                                QByteArray Data = QByteArray(Echo_Payload.data(), Echo_Payload.size())) {
    return {TKind::Answer, Delay_Ms, std::move(Data), {}};
  }
  static TScripted_Reply Silence() { return {}; }
  static TScripted_Reply Fail(TEcho_Error::TKind Kind, const QString &Text) {
    return {TKind::Fail, 0, {}, TEcho_Error{Kind, Text}};
  }
};

class Scripted_Echo : public Echo_Client {
public:
  explicit Scripted_Echo(Clock &Time_) : Time(Time_) {}

  std::optional<TEcho_Error> Send_Request(const QString &Target) override {
    Targets << Target;
    Send_Times.push_back(Time.Now_Ms());
    Current = Otherwise;
    if (!Script.empty()) {
      Current = Script.front();
      Script.pop_front();
    }
    Pending = Current.Kind == TScripted_Reply::TKind::Answer;
    if (Current.Kind == TScripted_Reply::TKind::Fail)
      return Current.Error;
    return std::nullopt;
  }

  std::optional<QByteArray> Poll_Reply() override {
    if (!Pending || Time.Now_Ms() - Send_Times.back() < Current.Delay_Ms)
      return std::nullopt;
    Pending = false;
    return Current.Data;
  }

  TName_Lookup Look_Up(const QString &Name) override {
    Looked_Up << Name;
    return Names.value(Name, TName_Lookup{{}, QStringLiteral("no such name in the script")});
  }

  QMap<QString, TName_Lookup> Names;   // the names the script knows
  QStringList Looked_Up;
  std::deque<TScripted_Reply> Script;  // one entry per request, in order
  TScripted_Reply Otherwise;           // for every request past the script
  QStringList Targets;
  std::vector<std::int64_t> Send_Times;

private:
  Clock &Time;
  TScripted_Reply Current;
  bool Pending = false;
};
