#include "bench/telnet.hpp"

#include <initializer_list>
#include <utility>

namespace tavrik::bench::telnet {

namespace {

constexpr std::size_t SUB_LIMIT = 64;  // longer subnegotiations are skipped, not stored
constexpr std::uint8_t SERVER_REPLY_OFFSET = 100;

struct Setting {
  const char* name;
  std::uint32_t value;
  std::size_t width;  // bytes of the value on the wire
};

// By command number minus one: SET-BAUDRATE, SET-DATASIZE, SET-PARITY, SET-STOPSIZE, SET-CONTROL.
constexpr std::array<Setting, 5> SETTINGS_SENT = {{
    {"baud rate", BAUD_RATE, 4},
    {"data size", DATA_SIZE, 1},
    {"parity", PARITY_NONE, 1},
    {"stop size", STOP_SIZE_ONE, 1},
    {"flow control", CONTROL_NO_FLOW, 1},
}};

void put(std::string& out, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) {
    out.push_back(static_cast<char>(b));
  }
}

}  // namespace

std::string escape(std::string_view data) {
  std::string out;
  out.reserve(data.size() + 8);
  for (char c : data) {
    out.push_back(c);
    if (static_cast<std::uint8_t>(c) == IAC) {
      out.push_back(c);
    }
  }
  return out;
}

int Client::slot(std::uint8_t option) {
  switch (option) {
    case BINARY:
      return 0;
    case SUPPRESS_GO_AHEAD:
      return 1;
    case COM_PORT_OPTION:
      return 2;
    default:
      return -1;
  }
}

std::string Client::start() {
  std::string out;
  put(out, {IAC, WILL, BINARY, IAC, DO, BINARY, IAC, WILL, SUPPRESS_GO_AHEAD, IAC, DO,
            SUPPRESS_GO_AHEAD, IAC, WILL, COM_PORT_OPTION});
  m_local[0].asked = m_local[1].asked = m_local[2].asked = true;
  m_remote[0].asked = m_remote[1].asked = true;
  return out;
}

bool Client::ready() const {
  if (m_refusal || !m_local[0].enabled || !m_remote[0].enabled || !m_local[2].enabled) {
    return false;
  }
  for (bool confirmed : m_confirmed) {
    if (!confirmed) {
      return false;
    }
  }
  return true;
}

void Client::refuse(std::string why) {
  // Once the port is in use, a change of mind by the server no longer matters to the opening.
  if (!m_refusal && !ready()) {
    m_refusal = std::move(why);
  }
}

void Client::negotiate(std::uint8_t verb, std::uint8_t option, std::string& replies) {
  const int s = slot(option);
  // The server's own side of COM-PORT-OPTION would make it the client; that is never wanted.
  const bool wanted = verb == DO || verb == DONT ? s >= 0 : s == 0 || s == 1;
  if (!wanted) {
    if (verb == DO) {
      put(replies, {IAC, WONT, option});
    } else if (verb == WILL) {
      put(replies, {IAC, DONT, option});
    }
    return;  // WONT and DONT of an option that is off already need no answer
  }
  const bool local = verb == DO || verb == DONT;
  Side& side = local ? m_local[static_cast<std::size_t>(s)] : m_remote[static_cast<std::size_t>(s)];
  const bool enable = verb == DO || verb == WILL;
  // Answer only a change the server started; an answer to our own request needs none.
  if (side.enabled != enable && !side.asked) {
    put(replies, {IAC, local ? (enable ? WILL : WONT) : (enable ? DO : DONT), option});
  }
  side.enabled = enable;
  side.asked = false;

  if (enable && option == COM_PORT_OPTION && !m_settings_sent) {
    m_settings_sent = true;
    for (std::size_t i = 0; i < SETTINGS_SENT.size(); ++i) {
      const Setting& setting = SETTINGS_SENT[i];
      std::string value;
      for (std::size_t b = setting.width; b > 0; --b) {
        value.push_back(static_cast<char>((setting.value >> (8 * (b - 1))) & 0xFFu));
      }
      put(replies, {IAC, SB, COM_PORT_OPTION, static_cast<std::uint8_t>(i + 1)});
      replies.append(escape(value));
      put(replies, {IAC, SE});
    }
  }
  if (!enable && option == BINARY) {
    refuse("the server refused binary transmission");
  }
  if (!enable && option == COM_PORT_OPTION) {
    refuse("the server offers no serial port control (COM-PORT-OPTION)");
  }
}

void Client::subnegotiation() {
  if (m_sub.size() < 2 || static_cast<std::uint8_t>(m_sub[0]) != COM_PORT_OPTION) {
    return;
  }
  const auto command = static_cast<std::uint8_t>(m_sub[1]);
  if (command <= SERVER_REPLY_OFFSET || command > SERVER_REPLY_OFFSET + SETTINGS_SENT.size()) {
    return;  // notifications of line and modem state, and the like
  }
  const std::size_t index = command - SERVER_REPLY_OFFSET - 1u;
  const Setting& setting = SETTINGS_SENT[index];
  const std::string_view value = std::string_view(m_sub).substr(2);
  std::uint32_t applied = 0;
  for (char c : value.substr(0, 4)) {
    applied = (applied << 8) | static_cast<std::uint8_t>(c);
  }
  if (value.size() == setting.width && applied == setting.value) {
    m_confirmed[index] = true;
    return;
  }
  refuse(std::string("the server set the ") + setting.name + " to " +
         (value.size() == setting.width ? std::to_string(applied) : "an invalid value") +
         " instead of " + std::to_string(setting.value));
}

void Client::receive(std::string_view bytes, std::string& data, std::string& replies) {
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    switch (m_state) {
      case State::Data:
        if (b == IAC) {
          m_state = State::Command;
        } else {
          data.push_back(c);
        }
        break;
      case State::Command:
        m_state = State::Data;
        if (b == IAC) {
          data.push_back(c);
        } else if (b >= WILL) {
          m_verb = b;
          m_state = State::Option;
        } else if (b == SB) {
          m_sub.clear();
          m_sub_overflow = false;
          m_state = State::Sub;
        }
        break;  // any other command has no argument and means nothing here
      case State::Option:
        negotiate(m_verb, b, replies);
        m_state = State::Data;
        break;
      case State::Sub:
        if (b == IAC) {
          m_state = State::SubCommand;
        } else if (m_sub.size() < SUB_LIMIT) {
          m_sub.push_back(c);
        } else {
          m_sub_overflow = true;
        }
        break;
      case State::SubCommand:
        if (b == IAC) {
          if (m_sub.size() < SUB_LIMIT) {
            m_sub.push_back(c);
          } else {
            m_sub_overflow = true;
          }
          m_state = State::Sub;
        } else if (b == SE) {
          if (!m_sub_overflow) {
            subnegotiation();
          }
          m_state = State::Data;
        } else {
          // A command inside a subnegotiation ends it unfinished; the command itself counts.
          m_state = State::Command;
          receive(std::string_view(&c, 1), data, replies);
        }
        break;
    }
  }
}

}  // namespace tavrik::bench::telnet
