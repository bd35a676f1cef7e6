#pragma once
// The Host_Resolver double: names from the test's own table, every question
// counted. A name it does not know does not resolve; the system's resolver
// is never asked.

#include "common/system/Host_Resolver.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

class Table_Resolver : public Host_Resolver {
public:
  // Names and their addresses as dotted text, in the resolver's order.
  Table_Resolver(std::initializer_list<std::pair<QString, QStringList>> Names = {}) {
    for (const auto &[Name, Addresses] : Names)
      Add(Name, Addresses);
  }

  void Add(const QString &Name, const QStringList &Addresses) {
    std::vector<std::uint32_t> Values;
    for (const QString &Address : Addresses) {
      std::uint32_t Value = 0;
      for (const QString &Part : Address.split(u'.'))
        Value = (Value << 8) | Part.toUInt();
      Values.push_back(Value);
    }
    Table[Name] = Values;
  }

  TName_Lookup Look_Up(const QString &Name) override {
    const std::lock_guard Lock(Guard);
    Asked << Name;
    const auto Found = Table.constFind(Name);
    if (Found == Table.constEnd() || Found->empty())
      return {{}, QStringLiteral("unknown in the test's table")};
    return {*Found, QString()};
  }

  QStringList Asked;  // every name looked up, in order

private:
  std::mutex Guard;
  QMap<QString, std::vector<std::uint32_t>> Table;
};
