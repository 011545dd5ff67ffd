/*
 * Holds one set of video factory functions for the whole process. Setters overwrite the previous
 * pointer and getters return it unchanged, so a caller gets null until something has been
 * registered and must test for that before calling.
 */
#include "VyrVideoFactory.h"

namespace {
VyrVideoFactory::ReceiverFactory s_receiverFactory = nullptr;
VyrVideoFactory::SinkFactory     s_sinkFactory     = nullptr;
VyrVideoFactory::SinkRelease     s_sinkRelease     = nullptr;
} // namespace

namespace VyrVideoFactory {

void setReceiverFactory(ReceiverFactory factory) { s_receiverFactory = factory; }
void setSinkFactory(SinkFactory factory)         { s_sinkFactory = factory; }
void setSinkRelease(SinkRelease release)         { s_sinkRelease = release; }

ReceiverFactory receiverFactory() { return s_receiverFactory; }
SinkFactory     sinkFactory()     { return s_sinkFactory; }
SinkRelease     sinkRelease()     { return s_sinkRelease; }

} // namespace VyrVideoFactory
