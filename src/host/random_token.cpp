/*
 * Draws four 32-bit words from the system generator and prints each as eight zero-padded hex
 * digits, so the length never varies.
 */
#include "host/random_token.h"

#include <QRandomGenerator>

#include <array>
#include <cstdio>

namespace vellumine::host {

std::string randomToken()
{
    std::array<quint32, 4> words;
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    char text[33];
    std::snprintf(text, sizeof text, "%08x%08x%08x%08x", words[0], words[1], words[2], words[3]);
    return text;
}

} // namespace vellumine::host
