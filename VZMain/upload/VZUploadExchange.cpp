/*
 * Holds the helpers of requests and replies and the exchange's defaults: takeBody accepts and
 * drops each piece, and replying() wraps a finished reply in an exchange that gives it back
 * however the body ended.
 */
#include "upload/VZUploadExchange.h"

namespace {

class FixedReply : public VZUploadExchange {
public:
    explicit FixedReply(VZUploadReply reply)
        : m_reply(std::move(reply))
    {
    }
    VZUploadReply answer(BodyEnd) override { return std::move(m_reply); }

private:
    VZUploadReply m_reply;
};

}

QByteArray VZUploadRequest::header(const QByteArray& lowerName) const
{
    // The first header of that name wins; lowerName must be lower-case to match.
    for (const auto& [name, value] : headers) {
        if (name == lowerName)
            return value;
    }
    return {};
}

VZUploadReply VZUploadReply::text(int status, const QByteArray& text, const QByteArray& type)
{
    VZUploadReply reply;
    reply.status = status;
    reply.content = text;
    reply.contentType = type;
    return reply;
}

bool VZUploadExchange::takeBody(const char*, qsizetype)
{
    return true;
}

std::unique_ptr<VZUploadExchange> VZUploadExchange::replying(VZUploadReply reply)
{
    return std::make_unique<FixedReply>(std::move(reply));
}
