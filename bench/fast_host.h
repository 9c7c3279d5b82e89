// fast_host: the panel host of the benchmarks, as cheap as a host can be.
//
// It counts each command text and answers it from a fixed table by command word. The answers are
// its own static texts: a component only reads and hands back what it is given, so nothing is
// allocated on the host's side. When a log is attached it also writes every text it receives into
// it, so that a check can compare what two senders produced.
#pragma once

#include "kova_client_callback.h"

#include <string>

class fast_host : public kova_client_callback {
public:
    char* KOVA_THISCALL callback(void* data, int code) override {
        const char* text = static_cast<const char*>(data);
        if (code == kova_component_release) {
            if (log != nullptr) {
                *log += "<5>";
                *log += text != nullptr ? text : "(null)";
                *log += '\n';
            }
            return nullptr;
        }
        if (code != kova_component_command || text == nullptr) {
            return nullptr;
        }
        ++commands;
        if (log != nullptr) {
            *log += text;
            *log += '\n';
        }
        return answerFor(text);
    }

    // The answers, by command word; null for the commands whose answer nobody reads.
    const char* sdAnswer = "12 3";
    const char* psAnswer = "ok";
    const char* xiAnswer = nullptr;
    const char* tgAnswer = "value=1";

    unsigned long commands = 0;
    std::string* log = nullptr;

private:
    char* answerFor(const char* text) const {
        const char* answer = nullptr;
        if (text[0] == 'S' && text[1] == 'D' && text[2] == ' ') {
            answer = sdAnswer;
        } else if (text[0] == 'P' && text[1] == 'S' && text[2] == ' ') {
            answer = psAnswer;
        } else if (text[0] == 'X' && text[1] == 'I' && text[2] == ' ') {
            answer = xiAnswer;
        } else if (text[0] == 'T' && text[1] == 'G' && text[2] == ' ') {
            answer = tgAnswer;
        }
        return const_cast<char*>(answer);
    }
};
